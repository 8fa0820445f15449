// The settings page: draws the UI style document, shows the current values and sends changes.
'use strict';

(() => {
  // Frame rates offered for the simulated sensor; the shutter choices follow them.
  const FRAME_RATES = [25, 30, 50, 60];
  const SLIDER_DEFAULTS = { min: 0, max: 100, step: 1 };
  const ON = 1;
  const OFF = 0;

  const page = {
    tabs: document.getElementById('tabs'),
    panels: document.getElementById('panels'),
    scheme: document.getElementById('scheme'),
    mode: document.getElementById('mode'),
    fps: document.getElementById('fps'),
    status: document.getElementById('status'),
    save: document.getElementById('save'),
    resetLast: document.getElementById('reset-last'),
    factoryReset: document.getElementById('factory-reset'),
  };
  let activeTab = null;
  // The schemes changed since they were last saved: Save writes only the current one.
  const unsaved = new Set();

  // One call of the interface; an answer other than 2xx throws its one-line message.
  async function call(method, path, body) {
    const response = await fetch(path, { method, body, headers: { 'Content-Type': 'text/plain' } });
    const text = await response.text();
    if (!response.ok) {
      throw new Error(text.trim() || `${method} ${path}: HTTP ${response.status}`);
    }
    return text;
  }

  const getJson = async (path) => JSON.parse(await call('GET', path));
  const postJson = async (path, body) => JSON.parse(await call('POST', path, String(body)));

  function say(text, kind = 'info') {
    page.status.textContent = text;
    page.status.dataset.kind = kind;
  }

  function showSaveState() {
    const pending = unsaved.has(page.scheme.value);
    page.save.classList.toggle('pending', pending);
    page.save.textContent = pending ? 'Save changes' : 'Save';
  }

  function markUnsaved(changed) {
    if (changed) unsaved.add(page.scheme.value);
    else unsaved.delete(page.scheme.value);
    showSaveState();
  }

  // "(34,50)(2337,40)" -> Map {34 => 50, 2337 => 40}
  function parsePairs(text) {
    const values = new Map();
    for (const [, key, value] of text.matchAll(/\((-?\d+),(-?\d+)\)/g)) {
      values.set(Number(key), Number(value));
    }
    return values;
  }

  function parseStyle(text) {
    const xml = new DOMParser().parseFromString(text, 'application/xml');
    if (xml.getElementsByTagName('parsererror').length > 0 || !xml.documentElement) {
      throw new Error('the UI style document does not parse');
    }
    return xml.documentElement;
  }

  function attribute(element, name, fallback) {
    const text = element.getAttribute(name);
    return text === null || text === '' ? fallback : text;
  }

  // The settings of a tab: every element with an id, at any depth, in document order.
  const settingsOf = (tab) => Array.from(tab.querySelectorAll('[id]'));
  const isNote = (setting) => setting.getAttribute('type') === 'note';

  // Changes go to the camera one at a time, in the order they were made, so that the last one
  // made is the last one applied; a key's changes that pile up meanwhile are sent as the latest.
  const waiting = new Map();
  let sending = Promise.resolve();

  function send(row, value, restore) {
    const key = row.dataset.id;
    const queued = waiting.has(key);
    waiting.set(key, { row, value, restore });
    if (!queued) sending = sending.then(() => sendLatest(key));
  }

  // Sends a key's latest change as a pair text; on a refusal the control goes back.
  async function sendLatest(key) {
    const { row, value, restore } = waiting.get(key);
    waiting.delete(key);
    try {
      await call('POST', '/api/set', `(${key},${value})`);
      row.dataset.value = String(value);
      markUnsaved(true);
      say(`${row.dataset.label}: ${value}`);
    } catch (error) {
      restore(Number(row.dataset.value));
      say(`${row.dataset.label}: ${error.message}`, 'error');
    }
  }

  function sliderControl(setting, row, value) {
    const input = document.createElement('input');
    input.type = 'range';
    for (const name of Object.keys(SLIDER_DEFAULTS)) {
      input[name] = attribute(setting, name, SLIDER_DEFAULTS[name]);
    }
    input.value = value;
    const shown = document.createElement('output');
    shown.textContent = input.value;
    input.addEventListener('input', () => { shown.textContent = input.value; });
    input.addEventListener('change', () => send(row, Number(input.value), (old) => {
      input.value = old;
      shown.textContent = input.value;
    }));
    return [input, shown];
  }

  function comboControl(setting, row, value) {
    const select = document.createElement('select');
    for (const item of setting.children) {
      if (!item.hasAttribute('index')) continue;
      select.add(new Option(attribute(item, 'label', item.getAttribute('index')), item.getAttribute('index')));
    }
    // A value the processor no longer offers is shown, but cannot be chosen again.
    if (!Array.from(select.options).some((option) => Number(option.value) === value)) {
      const stale = new Option(`${value} (not offered)`, String(value));
      stale.disabled = true;
      select.add(stale, 0);
    }
    select.value = String(value);
    select.addEventListener('change', () => send(row, Number(select.value), (old) => {
      select.value = String(old);
    }));
    return [select];
  }

  function switchControl(setting, row, value) {
    const label = document.createElement('label');
    label.className = 'toggle';
    const input = document.createElement('input');
    input.type = 'checkbox';
    input.setAttribute('role', 'switch');
    input.checked = value !== OFF;
    const track = document.createElement('span');
    track.className = 'track';
    label.append(input, track);
    input.addEventListener('change', () => send(row, input.checked ? ON : OFF, (old) => {
      input.checked = old !== OFF;
    }));
    return [label];
  }

  function plainValue(setting, row, value) {
    const shown = document.createElement('output');
    shown.textContent = String(value);
    return [shown];
  }

  const CONTROLS = { slider: sliderControl, combo: comboControl, switch: switchControl };

  function settingRow(setting, values) {
    const key = Number(setting.getAttribute('id'));
    const type = attribute(setting, 'type', '');
    const label = attribute(setting, 'label', `Setting ${key}`);
    const row = document.createElement('div');
    row.className = `setting ${type}`;
    Object.assign(row.dataset, { id: String(key), type, label });
    if (isNote(setting)) {
      row.textContent = label;
      return row;
    }
    // The document's value is the default; the controller's value is the current one.
    const value = values.has(key) ? values.get(key) : Number(attribute(setting, 'value', '0'));
    row.dataset.value = String(value);
    const name = document.createElement('span');
    name.className = 'name';
    name.textContent = label;
    const control = document.createElement('div');
    control.className = 'control';
    control.append(...(CONTROLS[type] || plainValue)(setting, row, value));
    row.append(name, control);
    return row;
  }

  function showTab(key) {
    activeTab = key;
    for (const button of page.tabs.children) {
      const selected = button.dataset.key === key;
      button.setAttribute('aria-selected', String(selected));
      button.tabIndex = selected ? 0 : -1;
    }
    for (const panel of page.panels.children) {
      panel.hidden = panel.dataset.key !== key;
    }
  }

  function drawTabs(root, values) {
    page.tabs.replaceChildren();
    page.panels.replaceChildren();
    const tabs = Array.from(root.children);
    for (const tab of tabs) {
      const key = attribute(tab, 'key', attribute(tab, 'label', ''));
      const button = document.createElement('button');
      button.type = 'button';
      button.setAttribute('role', 'tab');
      button.dataset.key = key;
      button.textContent = attribute(tab, 'label', key);
      button.addEventListener('click', () => showTab(key));
      page.tabs.append(button);

      const panel = document.createElement('section');
      panel.setAttribute('role', 'tabpanel');
      panel.dataset.key = key;
      const heading = document.createElement('h2');
      heading.textContent = button.textContent;
      panel.append(heading, ...settingsOf(tab).map((setting) => settingRow(setting, values)));
      page.panels.append(panel);
    }
    const keys = tabs.map((tab) => attribute(tab, 'key', attribute(tab, 'label', '')));
    showTab(keys.includes(activeTab) ? activeTab : keys[0]);
  }

  function drawSchemes(state) {
    page.scheme.replaceChildren();
    for (let scheme = 0; scheme < state.schemes; ++scheme) {
      page.scheme.add(new Option(`Scheme ${scheme}`, String(scheme)));
    }
    if (state.scheme >= state.schemes) {
      page.scheme.add(new Option('Factory set', String(state.scheme)));
    }
    page.scheme.value = String(state.scheme);
    showSaveState();
  }

  function drawFrameRates(fps) {
    page.fps.replaceChildren();
    for (const rate of new Set([...FRAME_RATES, fps].sort((a, b) => a - b))) {
      page.fps.add(new Option(`${rate} fps`, String(rate)));
    }
    page.fps.value = String(fps);
  }

  // Reads everything again: the document (its choices follow the processor), values and state.
  async function load() {
    document.body.dataset.ready = 'false';
    const root = parseStyle(await call('GET', '/api/style'));
    const ids = Array.from(root.querySelectorAll('[id]')).filter((s) => !isNote(s)).map((s) => s.getAttribute('id'));
    const values = ids.length > 0 ? parsePairs(await call('POST', '/api/values', `(${ids.join(',')})`)) : new Map();
    const [scheme, mode, fps] = await Promise.all([getJson('/api/scheme'), getJson('/api/mode'), getJson('/api/sim/fps')]);
    drawTabs(root, values);
    drawSchemes(scheme);
    page.mode.checked = mode.mode === ON;
    drawFrameRates(fps.fps);
    document.body.dataset.ready = 'true';
    document.body.dataset.loads = String(Number(document.body.dataset.loads) + 1);
  }

  // Runs one action of the page and reloads when the camera's state changed under it; after a
  // refusal the page reads the state again, so that it never shows a choice the camera refused.
  async function act(action, done, reload) {
    try {
      // Changes still on their way land first: a save or a scheme switch comes after them.
      await sending;
      await action();
      if (reload) await load();
      say(done, 'ok');
    } catch (error) {
      say(error.message, 'error');
      await load().catch(() => {});
    }
  }

  page.save.addEventListener('click', () => act(async () => {
    await call('POST', '/api/flush');
    markUnsaved(false);
  }, `Saved to scheme ${page.scheme.value}`, false));

  page.resetLast.addEventListener('click', () => act(async () => {
    await call('POST', '/api/reset-last');
    markUnsaved(false);
  }, 'Back to the saved values', true));

  page.factoryReset.addEventListener('click', () => {
    if (!window.confirm('Put every scheme back to the factory values? The camera restarts its settings.')) return;
    act(async () => {
      await call('POST', '/api/factory-reset');
      unsaved.clear();
    }, 'Factory values restored', true);
  });

  page.scheme.addEventListener('change', () => act(
    () => postJson('/api/scheme', page.scheme.value), `Scheme ${page.scheme.value} in force`, true));

  page.mode.addEventListener('change', () => act(
    () => postJson('/api/mode', page.mode.checked ? ON : OFF),
    page.mode.checked ? 'Schemes switch automatically' : 'Schemes switch only by hand', false));

  page.fps.addEventListener('change', () => act(
    () => postJson('/api/sim/fps', page.fps.value), `Simulated sensor at ${page.fps.value} fps`, true));

  load().then(() => say('Ready', 'ok'), (error) => {
    page.panels.textContent = `The settings cannot be shown: ${error.message}`;
    say(error.message, 'error');
  });
})();
