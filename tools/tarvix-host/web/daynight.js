// Day and night beside the preview: the scene's light by hand, the meter's reading against the
// two thresholds, and a replayed day of light drawn as a chart for the settings as they are now,
// replayed again whenever a day/night or infrared setting changes while the view is open.
'use strict';

(() => {
  const REFRESH_MS = 1000;
  const SVG = 'http://www.w3.org/2000/svg';
  const CHART = { width: 480, height: 150, top: 14, bottom: 18 };
  // The settings the replay depends on: day/night mode, thresholds, delay, sensitivity, timed
  // hours, the infrared light.
  const REPLAYED = new Set(['144', '145', '146', '147', '154', '149', '150', '151', '152', '160', '161', '162', '163']);
  const MINUTES_PER_HOUR = 60;
  const box = document.getElementById('daynight');
  if (!box) return;
  const slider = document.getElementById('light');
  const lightText = document.getElementById('light-value');
  const gauge = document.getElementById('light-gauge');
  const view = document.getElementById('day-view');
  const curve = document.getElementById('day-curve');
  const chart = document.getElementById('day-chart');
  const summary = document.getElementById('day-summary');
  let replaying = false;
  let again = false;

  function element(name, attributes, parent) {
    const node = document.createElementNS(SVG, name);
    Object.entries(attributes).forEach(([key, value]) => node.setAttribute(key, String(value)));
    parent.appendChild(node);
    return node;
  }

  async function call(method, path, body) {
    const response = await fetch(path, { method, body, cache: 'no-store' });
    if (!response.ok) throw new Error(`${response.status}`);
    return response.json();
  }

  // The gauge: 0..100 % with the two thresholds and the reading.
  function showMeter(state) {
    slider.value = String(state.light);
    lightText.textContent = `${state.light} % · reading ${state.reading} % · ${state.night ? 'night' : 'day'}`;
    gauge.replaceChildren();
    element('rect', { x: 0, y: 4, width: 100, height: 8, class: 'gauge-track' }, gauge);
    element('rect', { x: 0, y: 4, width: state.reading, height: 8, class: 'gauge-reading' }, gauge);
    [state.day_to_night, state.night_to_day].forEach((threshold) =>
      element('line', { x1: threshold, x2: threshold, y1: 0, y2: 16, class: 'gauge-threshold' }, gauge));
    gauge.setAttribute('aria-label', `reading ${state.reading} % against the thresholds ` +
      `${state.day_to_night} % (day to night) and ${state.night_to_day} % (night to day)`);
    box.dataset.reading = String(state.reading);
  }

  async function refreshMeter() {
    try {
      showMeter(await call('GET', '/api/sim/light'));
    } catch (error) {
      lightText.textContent = 'light: camera not answering';
    }
  }

  function minuteOf(time, start) {
    const [hours, minutes] = time.split(':').map(Number);
    const day = 24 * MINUTES_PER_HOUR;
    return (hours * MINUTES_PER_HOUR + minutes - start + day) % day;
  }

  // The light curve, the thresholds, night as bands and scheme switches as ticks.
  function drawDay(replay, thresholds) {
    const minutes = replay.light_by_minute.length;
    const plotHeight = CHART.height - CHART.top - CHART.bottom;
    const x = (minute) => (minute / Math.max(minutes, 1)) * CHART.width;
    const y = (percent) => CHART.top + plotHeight * (1 - percent / 100);
    const start = minuteOf(replay.start, 0);
    chart.replaceChildren();
    let nightFrom = replay.events.length && replay.events.find((e) => e.kind === 'daynight')?.to === 'day' ? 0 : null;
    const bands = [];
    replay.events.filter((e) => e.kind === 'daynight').forEach((event) => {
      const at = minuteOf(event.time, start);
      if (event.to === 'night') nightFrom = at;
      else if (nightFrom !== null) { bands.push([nightFrom, at]); nightFrom = null; }
    });
    if (nightFrom !== null) bands.push([nightFrom, minutes]);
    bands.forEach(([from, until]) =>
      element('rect', { x: x(from), y: CHART.top, width: Math.max(x(until) - x(from), 1), height: plotHeight,
                        class: 'day-night-band' }, chart));
    [thresholds.day_to_night, thresholds.night_to_day].forEach((t) =>
      element('line', { x1: 0, x2: CHART.width, y1: y(t), y2: y(t), class: 'day-threshold' }, chart));
    const points = replay.light_by_minute.map((p, m) => `${x(m).toFixed(1)},${y(p).toFixed(1)}`).join(' ');
    element('polyline', { points, class: 'day-light' }, chart);
    replay.events.filter((e) => e.kind === 'scheme').forEach((event) => {
      const at = x(minuteOf(event.time, start));
      element('line', { x1: at, x2: at, y1: 0, y2: CHART.top - 4, class: 'day-scheme' }, chart);
    });
    for (let hour = 0; hour * MINUTES_PER_HOUR <= minutes; hour += 6) {
      const label = element('text', { x: x(hour * MINUTES_PER_HOUR), y: CHART.height - 4, class: 'day-hour' }, chart);
      label.textContent = `${String((Math.floor(start / MINUTES_PER_HOUR) + hour) % 24).padStart(2, '0')}:00`;
    }
  }

  function summarise(replay) {
    const stay = replay.shortest_stay_seconds;
    summary.textContent = `${replay.switches} switches · ${Math.round(replay.night_minutes / MINUTES_PER_HOUR * 10) / 10} h ` +
      `at night · shortest stay ${stay === null ? 'none' : `${stay} s`}`;
    chart.setAttribute('aria-label', `A replayed ${curve.value} day: ${summary.textContent}`);
    view.dataset.switches = String(replay.switches);
    view.dataset.replays = String(Number(view.dataset.replays || 0) + 1);
  }

  // One replay at a time; one asked meanwhile runs when it is done, with the settings then.
  async function replay() {
    if (!view.open) return;
    if (replaying) { again = true; return; }
    replaying = true;
    view.dataset.state = 'running';
    summary.textContent = 'replaying the day…';
    try {
      const [day, thresholds] = await Promise.all([call('POST', '/api/sim/replay', curve.value),
                                                  call('GET', '/api/sim/light')]);
      drawDay(day, thresholds);
      summarise(day);
      view.dataset.state = 'done';
    } catch (error) {
      summary.textContent = 'the replay failed';
      view.dataset.state = 'failed';
    } finally {
      replaying = false;
      if (again) { again = false; replay(); }
    }
  }

  slider.addEventListener('change', async () => {
    try {
      showMeter(await call('POST', '/api/sim/light', slider.value));
    } catch (error) {
      lightText.textContent = 'light: camera not answering';
    }
  });
  view.addEventListener('toggle', replay);
  curve.addEventListener('change', replay);
  // The settings page marks an applied change by writing the setting's data-value.
  new MutationObserver((changes) => {
    if (changes.some((c) => c.target.dataset && REPLAYED.has(c.target.dataset.id))) {
      refreshMeter();
      replay();
    }
  }).observe(document.body, { subtree: true, attributes: true, attributeFilter: ['data-value'] });
  setInterval(() => { if (!document.hidden) refreshMeter(); }, REFRESH_MS);
  refreshMeter();
})();
