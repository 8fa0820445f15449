// The settings page: draws the UI style document, shows the current values, sends changes and
// follows the changes that anyone else makes.
'use strict';

(() => {
  // Frame rates offered for the simulated sensor; the shutter choices follow them.
  const FRAME_RATES = [25, 30, 50, 60];
  const SLIDER_DEFAULTS = { min: 0, max: 100, step: 1 };
  const ON = 1;
  const OFF = 0;
  // Without the server's change events the page asks for the camera's state this often.
  const POLL_MILLIS = 1000;
  // An answer that takes longer than this counts as a camera that does not answer.
  const ANSWER_MILLIS = 10000;
  const NOT_ANSWERING = 'camera not answering — retrying';
  const TAB_KEYS = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

  const page = {
    tabs: document.getElementById('tabs'),
    panels: document.getElementById('panels'),
    scheme: document.getElementById('scheme'),
    mode: document.getElementById('mode'),
    fps: document.getElementById('fps'),
    scene: document.getElementById('scene'),
    status: document.getElementById('status'),
    outage: document.getElementById('outage'),
    save: document.getElementById('save'),
    resetLast: document.getElementById('reset-last'),
    factoryReset: document.getElementById('factory-reset'),
    undo: document.getElementById('undo'),
    redo: document.getElementById('redo'),
    unsaved: document.getElementById('unsaved'),
    unsavedCount: document.getElementById('unsaved-count'),
    unsavedList: document.getElementById('unsaved-list'),
    discard: document.getElementById('discard'),
    discardList: document.getElementById('discard-list'),
    discardKeep: document.getElementById('discard-keep'),
    discardGo: document.getElementById('discard-go'),
  };
  // A step longer than this is told as a count of settings rather than one by one.
  const TOLD_CHANGES = 3;
  let activeTab = null;
  // The current scheme's settings its file does not hold, as the camera reports them: what Save writes.
  let unsavedKeys = [];
  // The drawn settings by key: their row, label, factory value and how to show a value.
  let settings = new Map();
  // What the page last drew: the document's text, the scheme state, the frame rate and scene.
  const shown = { style: '', scheme: -1, schemes: -1, fps: -1, night: null };
  // A page action (save, scheme switch...) is under way: it reads the state itself when done.
  let acting = false;
  // The camera's table of settings used only under a value of another one (GET /api/dependencies).
  let dependencies = [];
  let nextElementId = 0;
  const newId = (prefix) => `${prefix}-${++nextElementId}`;

  // One call of the interface; an answer other than 2xx throws its one-line message, and no
  // answer at all throws an error marked as an outage.
  async function call(method, path, body) {
    let response;
    let text;
    try {
      response = await fetch(path, {
        method, body, headers: { 'Content-Type': 'text/plain' }, signal: AbortSignal.timeout(ANSWER_MILLIS),
      });
      text = await response.text();
    } catch {
      const outage = new Error(NOT_ANSWERING);
      outage.outage = true;
      throw outage;
    }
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

  // A setting's name as the page shows it: its label where the document draws it.
  const nameOf = (key) => (settings.has(String(key.id)) ? settings.get(String(key.id)).label : key.name);

  function showSaveState() {
    const count = unsavedKeys.length;
    page.save.classList.toggle('pending', count > 0);
    page.save.textContent = count > 0 ? `Save (${count})` : 'Save';
    page.save.title = count > 0 ? `Not saved: ${unsavedKeys.map(nameOf).join(', ')}` : 'Everything is saved';
    page.unsaved.hidden = count === 0;
    page.unsavedCount.textContent = `${count} not saved`;
    page.unsavedList.replaceChildren(...unsavedKeys.map((key) => {
      const item = document.createElement('li');
      item.textContent = nameOf(key);
      return item;
    }));
  }

  // Whoever changed the camera (this page, another one, the command line), the camera knows.
  async function readSaveState() {
    unsavedKeys = (await getJson('/api/unsaved')).keys;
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
  const tabKey = (tab) => attribute(tab, 'key', attribute(tab, 'label', ''));

  // Changes go to the camera one at a time, in the order they were made, so that the last one
  // made is the last one applied; a key's changes that pile up meanwhile are sent as the latest.
  const waiting = new Map();
  // Keys with a change not yet answered, and a count of changes made here, sent and answered: a
  // state read while either moved may be older than the page and is not shown.
  const busy = new Set();
  let localChanges = 0;
  // A refresh dropped because a change of this page was under way: read again once it has ended,
  // or a change made elsewhere meanwhile would stay unshown until the next event.
  let refreshDropped = false;
  function afterLocalChange() {
    if (!refreshDropped || acting || busy.size > 0) return;
    refreshDropped = false;
    refreshSoon(false).catch(failedRefresh);
  }
  let sending = Promise.resolve();

  function send(entry, value) {
    const key = entry.row.dataset.id;
    const queued = waiting.has(key);
    waiting.set(key, value);
    busy.add(key);
    ++localChanges;
    if (!queued) sending = sending.then(() => sendLatest(entry));
  }

  // Sends a key's latest change as a pair text; on a refusal the control goes back.
  async function sendLatest(entry) {
    const key = entry.row.dataset.id;
    const value = waiting.get(key);
    waiting.delete(key);
    try {
      await call('POST', '/api/set', `(${key},${value})`);
      const before = Number(entry.row.dataset.value);
      entry.confirm(value);
      if (before !== value) remember([{ key, before, after: value }]);
      await readSaveState();
      say(`${entry.label}: ${entry.text(value)}`);
    } catch (error) {
      entry.show(Number(entry.row.dataset.value));
      if (error.outage) lost();
      say(`${entry.label}: ${error.message}`, 'error');
    } finally {
      if (!waiting.has(key)) busy.delete(key);
      ++localChanges;
      afterLocalChange();
    }
  }

  const withUnit = (value, unit) => (unit ? `${value} ${unit}` : String(value));

  function sliderControl(setting, entry, controlId) {
    const range = {};
    for (const name of Object.keys(SLIDER_DEFAULTS)) {
      range[name] = Number(attribute(setting, name, SLIDER_DEFAULTS[name]));
    }
    const unit = attribute(setting, 'unit', '');
    const input = document.createElement('input');
    input.type = 'range';
    input.id = controlId;
    Object.assign(input, range);
    const number = document.createElement('input');
    number.type = 'number';
    number.className = 'number';
    Object.assign(number, range);
    number.setAttribute('aria-label', `${entry.label}, typed`);
    const unitText = document.createElement('span');
    unitText.className = 'unit';
    unitText.textContent = unit;
    const flag = document.createElement('span');
    flag.className = 'flag';
    flag.textContent = `outside ${withUnit(range.min, unit)}–${withUnit(range.max, unit)}`;
    const description = document.createElement('span');
    description.id = newId('range');
    description.className = 'visually-hidden';
    description.textContent = `from ${withUnit(range.min, unit)} to ${withUnit(range.max, unit)}, ` +
      `default ${withUnit(entry.fallback, unit)}`;
    input.setAttribute('aria-describedby', description.id);
    number.setAttribute('aria-describedby', description.id);

    // A value outside the range is shown as it is and flagged; the slider can only sit at its end.
    const showNumber = (value) => {
      const outside = value < range.min || value > range.max;
      number.value = String(value);
      entry.row.classList.toggle('outside', outside);
      input.setAttribute('aria-valuetext', outside ? `${withUnit(value, unit)}, ${flag.textContent}`
        : withUnit(value, unit));
    };
    entry.show = (value) => {
      input.value = value;
      showNumber(value);
    };
    entry.text = (value) => withUnit(value, unit);
    input.addEventListener('input', () => showNumber(Number(input.value)));
    input.addEventListener('change', () => send(entry, Number(input.value)));
    // A typed value goes to the camera as it is: the camera checks it as any set, and its
    // refusal (with the range) is what the page says.
    number.addEventListener('change', () => {
      const typed = number.value.trim();
      if (/^-?\d+$/.test(typed)) {
        send(entry, Number(typed));
        return;
      }
      say(`${entry.label}: a whole number from ${withUnit(range.min, unit)} to ${withUnit(range.max, unit)}`, 'error');
      entry.show(Number(entry.row.dataset.value));
    });

    const slider = document.createElement('div');
    slider.className = 'range';
    slider.append(input, scaleOf(range, entry.fallback, unit), description);
    const value = document.createElement('div');
    value.className = 'value';
    value.append(number, unitText, flag);
    return [slider, value];
  }

  // The slider's minimum and maximum at its ends and a mark where the default sits.
  function scaleOf(range, fallback, unit) {
    const scale = document.createElement('div');
    scale.className = 'scale';
    scale.setAttribute('aria-hidden', 'true');
    const [low, high] = [document.createElement('span'), document.createElement('span')];
    low.textContent = withUnit(range.min, unit);
    high.textContent = withUnit(range.max, unit);
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.title = `default ${withUnit(fallback, unit)}`;
    const span = range.max - range.min;
    const share = span > 0 ? Math.min(Math.max((fallback - range.min) / span, 0), 1) : 0;
    mark.style.setProperty('--at', String(share));
    scale.append(low, mark, high);
    return scale;
  }

  function comboControl(setting, entry, controlId) {
    const select = document.createElement('select');
    select.id = controlId;
    const labels = new Map();
    for (const item of setting.children) {
      if (!item.hasAttribute('index')) continue;
      const index = item.getAttribute('index');
      labels.set(Number(index), attribute(item, 'label', index));
      select.add(new Option(labels.get(Number(index)), index));
    }
    // A value the processor no longer offers is shown, but cannot be chosen again.
    entry.show = (value) => {
      for (const stale of select.querySelectorAll('option.stale')) stale.remove();
      if (!labels.has(value)) {
        const stale = new Option(`${value} (not offered)`, String(value));
        stale.className = 'stale';
        stale.disabled = true;
        select.add(stale, 0);
      }
      select.value = String(value);
    };
    entry.text = (value) => (labels.has(value) ? labels.get(value) : String(value));
    select.addEventListener('change', () => send(entry, Number(select.value)));
    return [select];
  }

  function switchControl(setting, entry, controlId) {
    const label = document.createElement('span');
    label.className = 'toggle';
    const input = document.createElement('input');
    input.type = 'checkbox';
    input.id = controlId;
    input.setAttribute('role', 'switch');
    // The track is the switch's face; the setting's label names it.
    const track = document.createElement('span');
    track.className = 'track';
    track.setAttribute('aria-hidden', 'true');
    track.addEventListener('click', () => input.click());
    label.append(input, track);
    entry.show = (value) => { input.checked = value !== OFF; };
    entry.text = (value) => (value !== OFF ? 'On' : 'Off');
    input.addEventListener('change', () => send(entry, input.checked ? ON : OFF));
    return [label];
  }

  function plainValue(setting, entry, controlId) {
    const readout = document.createElement('output');
    readout.id = controlId;
    entry.show = (value) => { readout.textContent = String(value); };
    entry.text = String;
    return [readout];
  }

  const CONTROLS = { slider: sliderControl, combo: comboControl, switch: switchControl };

  // Puts the setting back to the factory value, which is the value the document gives it.
  function defaultButton(entry, nameId) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'default';
    button.id = newId('default');
    button.setAttribute('aria-labelledby', `${button.id} ${nameId}`);
    button.textContent = `Default: ${entry.text(entry.fallback)}`;
    button.addEventListener('click', () => {
      entry.show(entry.fallback);
      send(entry, entry.fallback);
    });
    return button;
  }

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
    const fallback = Number(attribute(setting, 'value', '0'));
    const entry = { row, label, fallback };
    const controlId = newId('setting');
    const build = CONTROLS[type];
    const control = document.createElement('div');
    control.className = 'control';
    control.append(...(build || plainValue)(setting, entry, controlId));
    const name = document.createElement(build ? 'label' : 'span');
    name.className = 'name';
    name.id = newId('name');
    name.textContent = label;
    if (build) {
      name.htmlFor = controlId;
      entry.defaultButton = defaultButton(entry, name.id);
      control.append(entry.defaultButton);
    }
    const reason = document.createElement('span');
    reason.className = 'reason';
    reason.id = newId('reason');
    reason.hidden = true;
    entry.inactive = null;
    const showDefault = () => {
      if (entry.defaultButton) entry.defaultButton.disabled = entry.inactive !== null || Number(row.dataset.value) === fallback;
    };
    // A setting its master leaves unused is greyed and cannot be changed; the reason says why.
    entry.setInactive = (why) => {
      if (why === entry.inactive) return;
      entry.inactive = why;
      row.classList.toggle('inactive', why !== null);
      reason.hidden = why === null;
      reason.textContent = why === null ? "" : why;
      for (const field of control.querySelectorAll('input, select')) {
        field.disabled = why !== null;
        const described = (field.getAttribute('aria-describedby') || '').split(' ').filter((id) => id && id !== reason.id);
        if (why !== null) described.push(reason.id);
        if (described.length > 0) field.setAttribute('aria-describedby', described.join(' '));
        else field.removeAttribute('aria-describedby');
      }
      showDefault();
    };
    entry.confirm = (value) => {
      row.dataset.value = String(value);
      showDefault();
      showDependencies();
    };
    entry.update = (value) => {
      entry.show(value);
      entry.confirm(value);
    };
    // The controller's value is the current one; the document's is the default.
    entry.update(values.has(key) ? values.get(key) : fallback);
    settings.set(String(key), entry);
    row.append(name, control, reason);
    return row;
  }

  // Greys every drawn setting whose drawn master holds a value other than those that enable it.
  function showDependencies() {
    for (const [key, entry] of settings) {
      const rule = dependencies.find((r) => r.dependents.includes(Number(key)) && settings.has(String(r.master)) &&
        !r.values.includes(Number(settings.get(String(r.master)).row.dataset.value)));
      if (entry.setInactive) entry.setInactive(rule ? rule.reason : null);
    }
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

  // The tab list's keys: arrows go to the neighbour (round), Home and End to the ends; Enter and
  // Space are the buttons' own click.
  page.tabs.addEventListener('keydown', (event) => {
    const buttons = Array.from(page.tabs.children);
    const at = buttons.indexOf(document.activeElement);
    if (at < 0) return;
    let next;
    if (event.key in TAB_KEYS) next = (at + TAB_KEYS[event.key] + buttons.length) % buttons.length;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = buttons.length - 1;
    else return;
    event.preventDefault();
    showTab(buttons[next].dataset.key);
    buttons[next].focus();
  });

  function drawTabs(root, values) {
    page.tabs.replaceChildren();
    page.panels.replaceChildren();
    settings = new Map();
    const tabs = Array.from(root.children);
    for (const tab of tabs) {
      const key = tabKey(tab);
      const button = document.createElement('button');
      const panel = document.createElement('section');
      button.type = 'button';
      button.id = newId('tab');
      panel.id = newId('panel');
      button.setAttribute('role', 'tab');
      button.setAttribute('aria-controls', panel.id);
      button.dataset.key = key;
      button.textContent = attribute(tab, 'label', key);
      button.addEventListener('click', () => showTab(key));
      page.tabs.append(button);

      panel.setAttribute('role', 'tabpanel');
      panel.setAttribute('aria-labelledby', button.id);
      panel.dataset.key = key;
      const heading = document.createElement('h2');
      heading.textContent = button.textContent;
      panel.append(heading, ...settingsOf(tab).map((setting) => settingRow(setting, values)));
      page.panels.append(panel);
    }
    showDependencies();
    const keys = tabs.map(tabKey);
    showTab(keys.includes(activeTab) ? activeTab : keys[0]);
  }

  function drawSchemes(state) {
    if (shown.scheme !== -1 && state.scheme !== shown.scheme) forgetHistory();
    page.scheme.replaceChildren();
    for (let scheme = 0; scheme < state.schemes; ++scheme) {
      page.scheme.add(new Option(`Scheme ${scheme}`, String(scheme)));
    }
    if (state.scheme >= state.schemes) {
      page.scheme.add(new Option('Factory set', String(state.scheme)));
    }
    page.scheme.value = String(state.scheme);
    shown.scheme = state.scheme;
    shown.schemes = state.schemes;
    showSaveState();
  }

  function drawFrameRates(fps) {
    page.fps.replaceChildren();
    for (const rate of new Set([...FRAME_RATES, fps].sort((a, b) => a - b))) {
      page.fps.add(new Option(`${rate} fps`, String(rate)));
    }
    page.fps.value = String(fps);
    shown.fps = fps;
  }

  function drawScene(night) {
    page.scene.value = night ? 'night' : 'day';
    shown.night = night;
  }

  async function readValues(root) {
    const ids = Array.from(root.querySelectorAll('[id]')).filter((s) => !isNote(s)).map((s) => s.getAttribute('id'));
    return ids.length > 0 ? parsePairs(await call('POST', '/api/values', `(${ids.join(',')})`)) : new Map();
  }

  const readFrame = () => Promise.all([
    getJson('/api/scheme'), getJson('/api/mode'), getJson('/api/sim/fps'), getJson('/api/sim/daynight')]);

  // Draws the page anew; the control that had the focus gets it back when it is still there.
  function draw(style, values, [scheme, mode, fps, scene]) {
    const focused = document.activeElement && page.panels.contains(document.activeElement)
      ? document.activeElement.closest('.setting') : null;
    const focusedKey = focused ? focused.dataset.id : null;
    drawTabs(parseStyle(style), values);
    shown.style = style;
    drawSchemes(scheme);
    page.mode.checked = mode.mode === ON;
    drawFrameRates(fps.fps);
    drawScene(scene.night);
    const again = focusedKey && page.panels.querySelector(`.setting[data-id="${focusedKey}"] :is(input, select)`);
    if (again) again.focus();
  }

  // Reads everything again: the document (its choices follow the processor), values and state.
  async function load() {
    document.body.dataset.ready = 'false';
    const style = await call('GET', '/api/style');
    if (dependencies.length === 0) dependencies = (await getJson('/api/dependencies')).dependencies;
    const values = await readValues(parseStyle(style));
    draw(style, values, await readFrame());
    await readSaveState();
    document.body.dataset.ready = 'true';
    document.body.dataset.loads = String(Number(document.body.dataset.loads) + 1);
  }

  // Shows what the camera holds now; a document that changed is drawn anew, otherwise the
  // controls take the values in place. A state read while a change of this page was under way
  // is dropped: the next one shows it.
  async function refresh(withDocument) {
    const changes = localChanges;
    const frame = await readFrame();
    const [scheme, mode, fps, scene] = frame;
    const moved = scheme.scheme !== shown.scheme || scheme.schemes !== shown.schemes || fps.fps !== shown.fps;
    const style = withDocument || moved ? await call('GET', '/api/style') : shown.style;
    const values = await readValues(parseStyle(style));
    const underWay = () => acting || changes !== localChanges || busy.size > 0;
    if (underWay()) {
      refreshDropped = true;
      return afterLocalChange();
    }
    await readSaveState();
    // A change of this page may have begun while the save state was read: the values are old then.
    if (underWay()) {
      refreshDropped = true;
      return afterLocalChange();
    }
    const seen = seenElsewhere(values, frame);
    if (style !== shown.style) {
      draw(style, values, frame);
      tellSeen(seen);
      return;
    }
    for (const [key, entry] of settings) {
      const value = values.get(Number(key));
      if (value !== undefined && String(value) !== entry.row.dataset.value && !entry.row.matches(':active')) {
        entry.update(value);
      }
    }
    if (scheme.scheme !== shown.scheme || scheme.schemes !== shown.schemes) drawSchemes(scheme);
    if (fps.fps !== shown.fps) drawFrameRates(fps.fps);
    if (scene.night !== shown.night) drawScene(scene.night);
    page.mode.checked = mode.mode === ON;
    tellSeen(seen);
  }

  // The status line tells the last change anyone made, not this page's last one alone.
  function tellSeen(seen) {
    if (seen.length > 0) say(`Changed outside this page: ${seen.join('; ')}`);
  }

  // What a state read holds that the page does not show, none of it this page's change: the
  // values as "Brightness: 71" (a count past a few), then the scheme, the mode, the rate, the scene.
  function seenElsewhere(values, [scheme, mode, fps, scene]) {
    const moved = [];
    for (const [key, entry] of settings) {
      const value = values.get(Number(key));
      if (value !== undefined && String(value) !== entry.row.dataset.value) moved.push({ key, after: value });
    }
    const seen = moved.length > 0 ? [told(moved, 'after')] : [];
    if (scheme.scheme !== shown.scheme) seen.push(`scheme ${scheme.scheme} in force`);
    if ((mode.mode === ON) !== page.mode.checked) {
      seen.push(mode.mode === ON ? 'schemes switch automatically' : 'schemes switch only by hand');
    }
    if (fps.fps !== shown.fps) seen.push(`simulated sensor at ${fps.fps} fps`);
    if (scene.night !== shown.night) seen.push(`simulated scene: ${scene.night ? 'night' : 'day'}`);
    return seen;
  }

  // Refreshes one at a time; those asked for meanwhile become one more.
  let refreshing = null;
  let refreshAgain = null;
  function refreshSoon(withDocument) {
    if (refreshing) {
      refreshAgain = refreshAgain || withDocument;
      return refreshing;
    }
    refreshing = refresh(withDocument).finally(() => {
      refreshing = null;
      if (refreshAgain !== null) {
        const next = refreshAgain;
        refreshAgain = null;
        refreshSoon(next).catch(failedRefresh);
      }
    });
    return refreshing;
  }

  // Following the camera: through the page's event stream (events.js) while it is open, otherwise
  // (or when it breaks, or the server refuses it) by asking once a second. While the camera does
  // not answer a banner says so; when it answers again the page reads everything anew.
  const { STATES } = window.cameraEvents;
  const streamOpen = () => window.cameraEvents.state() === STATES.open;
  let polling = false;
  let down = false;

  // How the page follows the camera, for whoever looks: "events" or "polling".
  function showFollow() {
    if (polling) document.body.dataset.follow = 'polling';
    else if (streamOpen()) document.body.dataset.follow = 'events';
  }

  function listen() {
    window.cameraEvents.onChange(() => refreshSoon(true).catch(failedRefresh));
    window.cameraEvents.onState((state) => {
      if (state !== STATES.open && state !== STATES.connecting) poll();
      showFollow();
    });
  }

  // Polls until the camera answers and the stream is open.
  function poll() {
    if (polling) return;
    polling = true;
    showFollow();
    const next = () => setTimeout(pollOnce, POLL_MILLIS);
    const stop = () => {
      polling = false;
      showFollow();
    };
    const pollOnce = () => refreshSoon(false).then(() => {
      if (!down) return streamOpen() ? stop() : next();
      down = false;
      page.outage.hidden = true;
      stop();
      return load().then(() => say('The camera answers again', 'ok'), failedRefresh).finally(() => {
        if (!down && !streamOpen()) poll();
      });
    }, (error) => {
      failedRefresh(error);
      next();
    });
    next();
  }

  function lost() {
    down = true;
    page.outage.hidden = false;
    poll();
  }

  function failedRefresh(error) {
    if (error.outage) lost();
    else say(error.message, 'error');
  }

  // Runs one action of the page and reloads when the camera's state changed under it; after a
  // refusal the page reads the state again, so that it never shows a choice the camera refused.
  async function act(action, done, reload) {
    acting = true;
    ++localChanges;
    try {
      // Changes still on their way land first: a save or a scheme switch comes after them.
      await sending;
      await action();
      if (reload) await load();
      if (done) say(done, 'ok');
    } catch (error) {
      if (error.outage) lost();
      say(error.message, 'error');
      await load().catch(() => {});
    } finally {
      acting = false;
      ++localChanges;
      afterLocalChange();
    }
  }

  // Undo and redo: each step is the settings one change of this page moved, with their values
  // before and after. Replaying a step sets the values it had before and puts the step that would
  // reverse it on the other list. Another scheme's values are not this page's changes: a scheme
  // switch forgets the steps.
  const history = { undo: [], redo: [] };

  function showHistory() {
    for (const [button, steps, word] of [[page.undo, history.undo, 'Undo'], [page.redo, history.redo, 'Redo']]) {
      button.disabled = steps.length === 0;
      button.title = steps.length > 0 ? `${word}: ${told(steps[steps.length - 1], 'before')}` : `Nothing to ${word.toLowerCase()}`;
    }
  }

  function remember(step) {
    history.undo.push(step);
    history.redo = [];
    showHistory();
  }

  function forgetHistory() {
    history.undo = [];
    history.redo = [];
    showHistory();
  }

  const textOf = (key, value) => (settings.has(String(key)) ? settings.get(String(key)).text(value) : String(value));
  const labelOf = (key) => (settings.has(String(key)) ? settings.get(String(key)).label : `Setting ${key}`);

  // "Brightness: 53" for the values a step ends on (or starts from), a count past a few.
  function told(step, side) {
    if (step.length > TOLD_CHANGES) return `${step.length} settings`;
    return step.map((change) => `${labelOf(change.key)}: ${textOf(change.key, change[side])}`).join(', ');
  }

  async function readKeys(ids) {
    return ids.length > 0 ? parsePairs(await call('POST', '/api/values', `(${ids.join(',')})`)) : new Map();
  }

  function replay(from, to, word) {
    if (history[from].length === 0) {
      say(`Nothing to ${word.toLowerCase()}`);
      return Promise.resolve();
    }
    const step = history[from].pop();
    showHistory();
    return act(async () => {
      try {
        await call('POST', '/api/set', step.map((change) => `(${change.key},${change.before})`).join(''));
      } catch (error) {
        history[from].push(step);
        throw error;
      }
      for (const change of step) {
        if (settings.has(change.key)) settings.get(change.key).update(change.before);
      }
      history[to].push(step.map((change) => ({ key: change.key, before: change.after, after: change.before })));
      showHistory();
      await readSaveState();
      say(`${word}: ${told(step, 'before')}`, 'ok');
    }, null, false);
  }

  // Undos and redos asked in a row run one after another, each on the values the last one left.
  let replaying = Promise.resolve();
  const undo = () => { replaying = replaying.then(() => replay('undo', 'redo', 'Undo')); };
  const redo = () => { replaying = replaying.then(() => replay('redo', 'undo', 'Redo')); };
  page.undo.addEventListener('click', undo);
  page.redo.addEventListener('click', redo);
  // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (Cmd on a Mac) anywhere but in a dialog.
  document.addEventListener('keydown', (event) => {
    if (!(event.ctrlKey || event.metaKey) || event.altKey || page.discard.open) return;
    const key = event.key.toLowerCase();
    if (key === 'z' && !event.shiftKey) undo();
    else if ((key === 'z' && event.shiftKey) || key === 'y') redo();
    else return;
    event.preventDefault();
  });

  page.save.addEventListener('click', () => act(async () => {
    await call('POST', '/api/flush');
    await readSaveState();
  }, `Saved to scheme ${page.scheme.value}`, false));

  // Reset to saved: the page lists what the camera holds unsaved, and discards it only when asked
  // again; the values it discards become one step that Undo brings back.
  page.resetLast.addEventListener('click', () => act(async () => {
    await readSaveState();
    if (unsavedKeys.length === 0) {
      say('Nothing to discard: everything is saved', 'ok');
      return;
    }
    const values = await readKeys(unsavedKeys.map((key) => key.id));
    page.discardList.replaceChildren(...unsavedKeys.map((key) => {
      const item = document.createElement('li');
      item.textContent = `${nameOf(key)}: ${textOf(key.id, values.get(key.id))}`;
      return item;
    }));
    page.discard.showModal();
    page.discardGo.focus();
  }, null, false));

  page.discardKeep.addEventListener('click', () => {
    page.discard.close();
    say('Nothing discarded', 'ok');
  });

  page.discardGo.addEventListener('click', () => {
    page.discard.close();
    act(async () => {
      const ids = unsavedKeys.map((key) => key.id);
      const before = await readKeys(ids);
      await call('POST', '/api/reset-last');
      const after = await readKeys(ids);
      await load();
      const step = ids.filter((id) => before.get(id) !== after.get(id))
        .map((id) => ({ key: String(id), before: before.get(id), after: after.get(id) }));
      if (step.length > 0) remember(step);
    }, 'Back to the saved values; Undo brings the discarded ones back', false);
  });

  page.factoryReset.addEventListener('click', () => {
    if (!window.confirm('Put every scheme back to the factory values? The camera restarts its settings.')) return;
    act(async () => {
      await call('POST', '/api/factory-reset');
    }, 'Factory values restored', true);
  });

  page.scheme.addEventListener('change', () => act(
    () => postJson('/api/scheme', page.scheme.value), `Scheme ${page.scheme.value} in force`, true));

  page.mode.addEventListener('change', () => act(
    () => postJson('/api/mode', page.mode.checked ? ON : OFF),
    page.mode.checked ? 'Schemes switch automatically' : 'Schemes switch only by hand', false));

  page.fps.addEventListener('change', () => act(
    () => postJson('/api/sim/fps', page.fps.value), `Simulated sensor at ${page.fps.value} fps`, true));

  // The scene leaves the document as it is; a scheme the worker switches to on it comes as a change event.
  page.scene.addEventListener('change', () => act(async () => {
    drawScene((await postJson('/api/sim/daynight', page.scene.value)).night);
  }, `Simulated scene: ${page.scene.value}`, false));

  load().then(() => say('Ready', 'ok'), (error) => {
    page.panels.textContent = `The settings cannot be shown: ${error.message}`;
    if (error.outage) lost();
    say(error.message, 'error');
  }).finally(listen);
})();
