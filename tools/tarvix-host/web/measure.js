// Measure beside the preview: the luma and RGB histogram of the frame shown, and the mean, minimum
// and maximum per channel of a region dragged on the picture (or moved and resized by the arrow
// keys), while the view is open. Worked out here from the shown PNG's own pixels: the figures are
// those of exactly the frame on screen, a drag answers at once, and the server does nothing more
// than send the frame.
'use strict';

(() => {
  const { element } = dom;
  const LEVELS = 256;
  const HISTOGRAM = { width: 256, height: 80 };
  // Luma from sRGB's primaries (BT.709), as a picture's brightness is judged.
  const LUMA = [0.2126, 0.7152, 0.0722];
  const CHANNELS = [
    { name: 'Luma', colour: '#1d2733' },
    { name: 'Red', colour: '#c23b32' },
    { name: 'Green', colour: '#1f8a4c' },
    { name: 'Blue', colour: '#1f6fd1' },
  ];
  // The region at the start: the middle quarter of the frame. A key moves or resizes it by STEP
  // frame pixels (FINE_STEP with Alt); it is never smaller than MIN_SIZE.
  const START_FRACTION = 0.25;
  const STEP = 8;
  const FINE_STEP = 1;
  const MIN_SIZE = 2;
  const ARROWS = { ArrowLeft: [-1, 0], ArrowRight: [1, 0], ArrowUp: [0, -1], ArrowDown: [0, 1] };
  const DECIMALS = 1;

  const preview = document.getElementById('preview');
  const image = document.getElementById('preview-image');
  if (!preview || !image) return;

  // The picture in a frame that holds the region drawn over it.
  const frame = dom.pictureFrame(image);
  const region = element('div', {
    class: 'measure-region', tabindex: 0, role: 'group', hidden: '', 'aria-roledescription': 'measured region',
    'aria-describedby': 'measure-keys', 'aria-keyshortcuts': 'ArrowLeft ArrowRight ArrowUp ArrowDown Shift+ArrowLeft Shift+ArrowRight Shift+ArrowUp Shift+ArrowDown',
  }, frame);

  const box = element('details', { id: 'measure', class: 'measure', 'data-measured': 0 });
  frame.after(box);
  element('summary', {}, box, 'Histogram and region');
  const histogram = element('canvas', {
    id: 'histogram', class: 'histogram', width: HISTOGRAM.width, height: HISTOGRAM.height, role: 'img',
  }, box);
  const means = element('p', { id: 'histogram-means', class: 'measure-means', role: 'status', 'aria-live': 'off' }, box);
  const table = element('table', { id: 'region-stats', class: 'region-stats' }, box);
  const caption = element('caption', {}, table);
  const head = element('tr', {}, element('thead', {}, table));
  ['Channel', 'Mean', 'Min', 'Max'].forEach((title) => element('th', { scope: 'col' }, head, title));
  const body = element('tbody', {}, table);
  const cells = CHANNELS.map((channel) => {
    const row = element('tr', {}, body);
    element('th', { scope: 'row' }, row, channel.name);
    return [element('td', {}, row), element('td', {}, row), element('td', {}, row)];
  });
  element('p', { id: 'measure-keys', class: 'measure-keys' }, box,
    'Drag on the picture to measure a region; with the region focused, arrows move it, Shift+arrows resize it, Alt for single pixels.');

  const canvas = document.createElement('canvas');
  const context = canvas.getContext('2d', { willReadFrequently: true });
  let pixels = null;
  let selection = null;

  // The channel values of pixel i of RGBA data: luma, red, green, blue.
  function valuesAt(data, i) {
    const rgb = [data[i], data[i + 1], data[i + 2]];
    return [Math.round(LUMA[0] * rgb[0] + LUMA[1] * rgb[1] + LUMA[2] * rgb[2]), ...rgb];
  }

  // Counts per level and mean of each channel over the whole frame.
  function histogramOf(image) {
    const counts = CHANNELS.map(() => new Array(LEVELS).fill(0));
    const sums = CHANNELS.map(() => 0);
    for (let i = 0; i < image.data.length; i += 4) {
      valuesAt(image.data, i).forEach((v, c) => { counts[c][v] += 1; sums[c] += v; });
    }
    const n = image.width * image.height;
    return { counts, means: sums.map((s) => s / Math.max(n, 1)) };
  }

  function drawHistogram(result) {
    const draw = histogram.getContext('2d');
    draw.clearRect(0, 0, HISTOGRAM.width, HISTOGRAM.height);
    // Scaled to the tallest level of any channel, on a square-root scale so small counts show.
    const top = Math.sqrt(Math.max(1, ...result.counts.flat()));
    result.counts.forEach((counts, c) => {
      draw.strokeStyle = CHANNELS[c].colour;
      draw.lineWidth = c === 0 ? 2 : 1;
      draw.beginPath();
      counts.forEach((count, level) => {
        const y = HISTOGRAM.height - (Math.sqrt(count) / top) * HISTOGRAM.height;
        if (level === 0) draw.moveTo(level, y); else draw.lineTo(level, y);
      });
      draw.stroke();
    });
  }

  function showHistogram(result) {
    drawHistogram(result);
    const text = CHANNELS.map((channel, c) => `${channel.name} ${result.means[c].toFixed(DECIMALS)}`).join(' · ');
    means.textContent = `Frame mean: ${text}`;
    histogram.setAttribute('aria-label', `Histogram of the frame, means ${text}`);
    box.dataset.lumaMean = result.means[0].toFixed(DECIMALS);
    box.dataset.means = JSON.stringify(result.means.map((m) => Number(m.toFixed(DECIMALS))));
  }

  // Mean, minimum and maximum of each channel inside the selection.
  function regionStats() {
    const { x, y, w, h } = selection;
    const stats = CHANNELS.map(() => ({ sum: 0, min: LEVELS, max: -1 }));
    for (let row = y; row < y + h; row += 1) {
      for (let column = x; column < x + w; column += 1) {
        valuesAt(pixels.data, (row * pixels.width + column) * 4).forEach((v, c) => {
          const s = stats[c];
          s.sum += v;
          s.min = Math.min(s.min, v);
          s.max = Math.max(s.max, v);
        });
      }
    }
    return stats.map((s) => ({ mean: Number((s.sum / (w * h)).toFixed(DECIMALS)), min: s.min, max: s.max }));
  }

  function showRegion() {
    if (!pixels || !selection) return;
    const { x, y, w, h } = selection;
    const scale = frame.clientWidth / pixels.width;
    Object.assign(region.style, {
      left: `${x * scale}px`, top: `${y * scale}px`, width: `${w * scale}px`, height: `${h * scale}px`,
    });
    const where = `${w}×${h} at ${x}, ${y}`;
    region.setAttribute('aria-label', `Measured region ${where}`);
    caption.textContent = `Region ${where}`;
    const stats = regionStats();
    stats.forEach((s, c) => {
      cells[c][0].textContent = s.mean.toFixed(DECIMALS);
      cells[c][1].textContent = String(s.min);
      cells[c][2].textContent = String(s.max);
    });
    table.dataset.region = JSON.stringify(selection);
    table.dataset.stats = JSON.stringify(stats);
  }

  // The selection kept inside the frame and at least MIN_SIZE on each side.
  function select(x, y, w, h) {
    const width = Math.max(MIN_SIZE, Math.min(Math.round(w), pixels.width));
    const height = Math.max(MIN_SIZE, Math.min(Math.round(h), pixels.height));
    selection = {
      x: Math.max(0, Math.min(Math.round(x), pixels.width - width)),
      y: Math.max(0, Math.min(Math.round(y), pixels.height - height)),
      w: width,
      h: height,
    };
    showRegion();
  }

  function measure() {
    region.hidden = !box.open;
    if (!box.open || !image.complete || !image.naturalWidth) return;
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    context.drawImage(image, 0, 0);
    pixels = context.getImageData(0, 0, canvas.width, canvas.height);
    showHistogram(histogramOf(pixels));
    if (selection) {
      select(selection.x, selection.y, selection.w, selection.h);
    } else {
      select(pixels.width * (1 - START_FRACTION) / 2, pixels.height * (1 - START_FRACTION) / 2,
             pixels.width * START_FRACTION, pixels.height * START_FRACTION);
    }
    box.dataset.measured = String(Number(box.dataset.measured) + 1);
  }

  // A pointer's place on the frame in frame pixels.
  function framePoint(event) {
    const bounds = image.getBoundingClientRect();
    const scale = pixels.width / bounds.width;
    return [(event.clientX - bounds.left) * scale, (event.clientY - bounds.top) * scale];
  }

  let dragFrom = null;
  frame.addEventListener('pointerdown', (event) => {
    if (!pixels || event.button !== 0) return;
    event.preventDefault();
    dragFrom = framePoint(event);
    frame.setPointerCapture(event.pointerId);
    region.focus();
  });
  frame.addEventListener('pointermove', (event) => {
    if (!dragFrom) return;
    const [x, y] = framePoint(event);
    select(Math.min(x, dragFrom[0]), Math.min(y, dragFrom[1]), Math.abs(x - dragFrom[0]), Math.abs(y - dragFrom[1]));
  });
  const endDrag = () => { dragFrom = null; };
  frame.addEventListener('pointerup', endDrag);
  frame.addEventListener('pointercancel', endDrag);

  region.addEventListener('keydown', (event) => {
    const arrow = ARROWS[event.key];
    if (!arrow || !selection || event.ctrlKey || event.metaKey) return;
    event.preventDefault();
    const step = event.altKey ? FINE_STEP : STEP;
    const [dx, dy] = arrow.map((d) => d * step);
    const { x, y, w, h } = selection;
    if (event.shiftKey) select(x, y, w + dx, h + dy);
    else select(x + dx, y + dy, w, h);
  });

  image.addEventListener('load', measure);
  box.addEventListener('toggle', measure);
  new ResizeObserver(showRegion).observe(frame);
  measure();
})();
