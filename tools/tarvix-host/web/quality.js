// Picture quality beside the preview, as a lab measures it on the scene's chart: colour error
// (CIEDE2000) with the worst patches by name, the grey patch's noise, the grey ramp's tone and the
// finest lines' contrast, each with its change since the picture last changed, and marks on the
// picture over the worst patches. The camera measures each new picture once; the view, once
// opened, asks for the figures again whenever the preview shows a new frame, and asks nothing
// while it is closed.
'use strict';

(() => {
  const { element } = dom;
  const preview = document.getElementById('preview');
  const image = document.getElementById('preview-image');
  const channel = document.getElementById('preview-channel');
  if (!preview || !image || !channel) return;
  const frame = dom.pictureFrame(image);

  // How each figure is shown, and which way of its change is a gain.
  const COLOUR_DECIMALS = 2;
  const NOISE_DECIMALS = 1;
  const TONE_DECIMALS = 1;
  const SHARPNESS_DECIMALS = 3;
  const GAIN = { lower: -1, higher: 1 };
  // A patch is marked when its error is at least about one just-noticeable difference (ΔE00).
  const NOTICEABLE = 1;

  const marks = element('div', { id: 'quality-marks', class: 'quality-marks', 'aria-hidden': 'true', hidden: '' }, frame);

  const box = element('details', { id: 'quality', class: 'quality', 'data-updates': 0 });
  (document.getElementById('measure') || document.getElementById('compare') || frame).after(box);
  element('summary', {}, box, 'Picture quality');
  const table = element('table', { id: 'quality-figures', class: 'quality-figures', 'aria-describedby': 'quality-note' }, box);
  const head = element('tr', {}, element('thead', {}, table));
  ['Figure', 'Now', 'Since the last change'].forEach((title) => element('th', { scope: 'col' }, head, title));
  const body = element('tbody', {}, table);
  const ROWS = [
    ['colour-mean', 'Colour error, mean (ΔE00)'],
    ['colour-max', 'Colour error, max (ΔE00)'],
    ['worst', 'Worst patches'],
    ['snr', 'Noise, grey patch (SNR)'],
    ['tone', 'Tone at the chart’s greys'],
    ['sharpness', 'Sharpness (line contrast)'],
  ];
  const cells = {};
  ROWS.forEach(([key, title]) => {
    const row = element('tr', { 'data-figure': key }, body);
    cells[key] = {
      title: element('th', { scope: 'row' }, row, title),
      now: element('td', { id: `quality-${key}` }, row),
      change: element('td', { id: `quality-${key}-change` }, row),
    };
  });
  // The tone's row names the levels its figures are read at, once the camera has said them.
  const toneTitle = cells.tone.title;
  const markLabel = element('label', { class: 'quality-mark-toggle' }, box);
  const markSwitch = element('input', { type: 'checkbox', id: 'quality-mark', checked: '' }, markLabel);
  markLabel.append('Mark the worst patches on the picture (those off by ΔE00 1 or more)');
  const note = element('p', { id: 'quality-note', class: 'quality-note', role: 'status', 'aria-live': 'polite' }, box);

  let shown = null;
  let inFlight = false;
  let again = false;

  const fixed = (value, decimals) => value.toFixed(decimals);
  // A change that rounds to nothing is +0, never -0.
  function signed(value, decimals) {
    const text = Math.abs(value).toFixed(decimals);
    return `${value < 0 && Number(text) !== 0 ? '−' : '+'}${text}`;
  }
  const snrText = (snr) => (snr === null ? 'no noise measured' : `${fixed(snr, NOISE_DECIMALS)} dB`);

  // "+1.20, worse" from the change and the direction that gains; "" with nothing before.
  function changeText(change, decimals, gain, words, unit = '') {
    if (change === null || change === undefined) return '';
    const rounded = Number(change.toFixed(decimals));
    if (rounded === 0) return `${signed(0, decimals)}${unit}`;
    return `${signed(change, decimals)}${unit}, ${Math.sign(rounded) === gain ? words[0] : words[1]}`;
  }
  const BETTER = ['better', 'worse'];
  const SHARPER = ['sharper', 'softer'];

  // An infinite SNR (a patch without noise) has no difference to show: the figure before instead.
  function noiseChange(answer) {
    if (!answer.before) return '';
    const [now, was] = [answer.noise.snr_db, answer.before.noise.snr_db];
    if (now === was) return `${signed(0, NOISE_DECIMALS)} dB`;
    if (now === null || was === null) return `was ${snrText(was)}`;
    return changeText(now - was, NOISE_DECIMALS, GAIN.higher, BETTER, ' dB');
  }

  // The names of the patches of the largest errors, largest first, as the camera orders them.
  function worstOf(errors, count, layout) {
    return errors.map((error, patch) => ({ error, patch })).sort((a, b) => b.error - a.error || a.patch - b.patch)
      .slice(0, count).map((w) => layout.patches[w.patch].name);
  }

  function worstChange(answer, names) {
    if (!answer.before) return '';
    const was = worstOf(answer.before.colour.patches, names.length, answer.layout);
    return was.join() === names.join() ? 'the same' : `were ${was.join(', ')}`;
  }

  // The note is a live region: told again only when it says something new.
  function say(text) {
    if (note.textContent !== text) note.textContent = text;
  }

  function show(key, now, change) {
    cells[key].now.textContent = now;
    cells[key].change.textContent = change;
  }

  function drawMarks(answer) {
    const { width, height, patches } = answer.layout;
    marks.replaceChildren(...answer.worst.filter((worst) => worst.error >= NOTICEABLE).map((worst, rank) => {
      const patch = patches[worst.patch];
      const mark = element('span', { class: 'quality-mark', 'data-patch': worst.patch, 'data-name': worst.name }, null, String(rank + 1));
      Object.assign(mark.style, {
        left: `${(patch.x / width) * 100}%`, top: `${(patch.y / height) * 100}%`,
        width: `${(patch.width / width) * 100}%`, height: `${(patch.height / height) * 100}%`,
      });
      return mark;
    }));
    showMarks();
  }

  function showMarks() {
    marks.hidden = !(box.open && markSwitch.checked && shown);
  }

  function showFigures(answer) {
    const change = answer.change;
    show('colour-mean', fixed(answer.colour.mean, COLOUR_DECIMALS),
      changeText(change && change.colour.mean, COLOUR_DECIMALS, GAIN.lower, BETTER));
    show('colour-max', fixed(answer.colour.max, COLOUR_DECIMALS),
      changeText(change && change.colour.max, COLOUR_DECIMALS, GAIN.lower, BETTER));
    const worstNames = answer.worst.map((w) => w.name);
    show('worst', answer.worst.map((w) => `${w.name} ${fixed(w.error, COLOUR_DECIMALS)}`).join(', '),
      worstChange(answer, worstNames));
    show('snr', snrText(answer.noise.snr_db), noiseChange(answer));
    toneTitle.textContent = `Tone at ${answer.tone_levels.join(' ')}`;
    show('tone', answer.tone.map((level) => fixed(level, TONE_DECIMALS)).join(' '),
      change ? change.tone.map((d) => signed(d, TONE_DECIMALS)).join(' ') : '');
    show('sharpness', fixed(answer.sharpness, SHARPNESS_DECIMALS),
      changeText(change && change.sharpness, SHARPNESS_DECIMALS, GAIN.higher, SHARPER));
    say(answer.before ? 'Changes: against the picture before its latest change.'
      : 'First measurement: changes show after the picture changes.');
    Object.assign(box.dataset, {
      state: 'measured',
      version: String(answer.version),
      colourMean: String(answer.colour.mean),
      snr: answer.noise.snr_db === null ? '' : String(answer.noise.snr_db),
      worst: JSON.stringify(worstNames),
    });
    shown = answer;
    drawMarks(answer);
  }

  function showRefusal(reason) {
    shown = null;
    ROWS.forEach(([key]) => show(key, '—', ''));
    say(reason);
    box.dataset.state = 'refused';
    showMarks();
  }

  // One request at a time; one asked meanwhile runs when it is done.
  async function refresh() {
    if (!box.open) return;
    if (inFlight) { again = true; return; }
    inFlight = true;
    try {
      const response = await fetch(`/api/measure?channel=${channel.value}`, { cache: 'no-store' });
      if (response.ok) showFigures(await response.json());
      else showRefusal((await response.text()).trim() || `not measured (${response.status})`);
    } catch (error) {
      showRefusal('not measured: the camera did not answer');
      box.dataset.state = 'failed';
    } finally {
      inFlight = false;
      box.dataset.updates = String(Number(box.dataset.updates) + 1);
      if (again) { again = false; refresh(); }
    }
  }

  box.addEventListener('toggle', () => { showMarks(); refresh(); });
  markSwitch.addEventListener('change', showMarks);
  // The preview counts each frame it shows: a new frame may be a new picture.
  new MutationObserver(refresh).observe(preview, { attributes: true, attributeFilter: ['data-frames'] });
  refresh();
})();
