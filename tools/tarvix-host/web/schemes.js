// Schemes side by side: the values two schemes (or a scheme and the factory set) hold in one
// table with the differences marked, and the tuning file to download or upload, checked whole by
// the server as import checks it. Drawn into the page's #schemes section.
'use strict';

(() => {
  const box = document.getElementById('schemes');
  if (!box) return;
  const FACTORY = 'factory';
  // A burst of events (an upload saves every scheme) redraws the table once.
  const REDRAW_MS = 150;
  let redrawTimer = null;
  let drawing = false;
  let again = false;

  function make(name, attributes, text) {
    const node = document.createElement(name);
    Object.entries(attributes || {}).forEach(([key, value]) => node.setAttribute(key, String(value)));
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function labelled(text, control) {
    const label = make('label', { class: 'field' }, text);
    label.appendChild(control);
    return label;
  }

  const view = make('details', { id: 'schemes-view', class: 'schemes-view' });
  view.appendChild(make('summary', { id: 'schemes-title' }, 'Schemes side by side and tuning files'));
  const pick = make('div', { class: 'schemes-pick' });
  const sideA = make('select', { id: 'compare-a' });
  const sideB = make('select', { id: 'compare-b' });
  pick.append(labelled('Compare', sideA), labelled('with', sideB));
  const summary = make('p', { id: 'compare-summary', role: 'status', 'aria-live': 'polite' });
  const table = make('table', { id: 'compare-table', class: 'compare-table', 'aria-describedby': 'compare-summary' });
  const head = make('tr');
  const headA = make('th', { scope: 'col' }, 'A');
  const headB = make('th', { scope: 'col' }, 'B');
  head.append(make('th', { scope: 'col' }, 'Setting'), headA, headB, make('th', { scope: 'col' }, 'Differs'));
  const body = make('tbody');
  table.append(make('thead'), body);
  table.tHead.appendChild(head);
  const files = make('div', { class: 'tuning-files' });
  const download = make('a', { id: 'tuning-download', href: '/api/tuning', download: 'tarvix-tuning.txt' },
    'Download the tuning file');
  const upload = make('input', { type: 'file', id: 'tuning-upload', accept: '.txt,text/plain' });
  const result = make('p', { id: 'tuning-result', role: 'status', 'aria-live': 'polite' });
  files.append(download, labelled('Upload a tuning file', upload), result);
  const timelineTitle = make('h3', { id: 'switch-title' }, 'Switches and day/night changes');
  const timeline = make('ol', { id: 'switch-timeline', class: 'switch-timeline', 'aria-labelledby': 'switch-title' });
  view.append(pick, summary, table, files, timelineTitle, timeline);
  box.appendChild(view);

  async function read(path) {
    const response = await fetch(path, { cache: 'no-store' });
    if (!response.ok) throw new Error((await response.text()).trim() || String(response.status));
    return response.json();
  }

  function fillChoices(select, count, chosen) {
    select.replaceChildren();
    for (let scheme = 0; scheme < count; scheme += 1)
      select.appendChild(make('option', { value: scheme }, `Scheme ${scheme}`));
    select.appendChild(make('option', { value: FACTORY }, 'Factory'));
    select.value = chosen;
  }

  function shown(value) { return value === null ? '—' : String(value); }

  function drawRows(answer) {
    headA.textContent = answer.a.label;
    headB.textContent = answer.b.label;
    body.replaceChildren(...answer.settings.map((setting) => {
      const row = make('tr', { 'data-key': setting.id, 'data-differs': setting.differs });
      row.append(make('th', { scope: 'row' }, setting.label || setting.name), make('td', {}, shown(setting.a)),
        make('td', {}, shown(setting.b)), make('td', {}, setting.differs ? 'differs' : ''));
      return row;
    }));
    const one = answer.differ === 1;
    summary.textContent = `${answer.differ} ${one ? 'setting differs' : 'settings differ'} between ` +
      `${answer.a.label} and ${answer.b.label}`;
    box.dataset.differ = String(answer.differ);
  }

  // One drawing at a time; a change during one draws again after it.
  async function draw() {
    if (drawing) {
      again = true;
      return;
    }
    drawing = true;
    try {
      const query = `a=${encodeURIComponent(sideA.value)}&b=${encodeURIComponent(sideB.value)}`;
      drawRows(await read(`/api/schemes/compare?${query}`));
      box.dataset.drawn = String(Number(box.dataset.drawn || 0) + 1);
    } catch (error) {
      summary.textContent = `the schemes cannot be compared: ${error.message}`;
    } finally {
      drawing = false;
      if (again) {
        again = false;
        draw();
      }
    }
  }

  function drawSoon() {
    clearTimeout(redrawTimer);
    redrawTimer = setTimeout(draw, REDRAW_MS);
  }

  async function sendFile(file) {
    result.dataset.state = 'sending';
    result.textContent = `sending ${file.name}…`;
    try {
      const response = await fetch('/api/tuning', { method: 'POST', body: await file.text() });
      const text = (await response.text()).trim();
      result.textContent = response.ok ? text : `not applied: ${text}`;
      result.dataset.state = response.ok ? 'applied' : 'refused';
    } catch (error) {
      result.textContent = `not sent: ${error.message}`;
      result.dataset.state = 'refused';
    }
    // The same file chosen again is sent again.
    upload.value = '';
    draw();
  }

  const CAUSES = { hand: 'by hand', time: 'by the time window', daynight: 'by the day/night state' };
  // Each change of the scheme, the mode or the day/night state, newest first, with its cause.
  let last = null;
  function note(event) {
    const state = JSON.parse(event.data);
    if (last) {
      const what = [];
      if (state.scheme !== last.scheme) what.push(`scheme ${last.scheme} → ${state.scheme}`);
      if (state.mode !== last.mode) what.push(state.mode === 1 ? 'automatic switching on' : 'automatic switching off');
      if (state.night !== last.night) what.push(state.night ? 'night began' : 'day began');
      if (what.length) {
        const time = new Date().toLocaleTimeString();
        const item = make('li', { 'data-cause': state.cause }, `${time} ${what.join(', ')} ${CAUSES[state.cause] || ''}`.trim());
        timeline.prepend(item);
      }
    }
    last = state;
  }

  async function start() {
    const current = await read('/api/scheme');
    fillChoices(sideA, current.schemes, Math.min(Math.max(current.scheme, 0), current.schemes - 1));
    fillChoices(sideB, current.schemes, FACTORY);
    [sideA, sideB].forEach((select) => select.addEventListener('change', draw));
    upload.addEventListener('change', () => { if (upload.files.length) sendFile(upload.files[0]); });
    window.cameraEvents.onChange((event) => {
      drawSoon();
      note(event);
    });
    await draw();
    box.dataset.ready = 'true';
  }

  start().catch((error) => { summary.textContent = `the schemes cannot be compared: ${error.message}`; });
})();
