// The page around the program: its frame loop (requestAnimationFrame, 70
// frames a second whatever the screen's rate), the canvas and its scaling,
// keys, the closing notice's wait, the end and a fresh run, pause, single
// steps and the frame-rate ladder, the overlay over the picture, screenshots
// as indexed PNG files and recordings as animated GIF files, and the address
// options. The program and its web back-end are the wasm (solids.js); this
// script only calls its entry points (launcher/web/entry.cpp).
import { GIFEncoder } from 'gifenc';

const W = 640, H = 350;
const canvas = document.getElementById('canvas');
const ctx = canvas.getContext('2d', { alpha: false });
const statusLine = document.getElementById('status');
const squareBox = document.getElementById('square');

// The address options, checked as the native options are.
const params = new URLSearchParams(location.search);
function whole(name, noun, min, max, allowed, fallback) {
  const text = params.get(name);
  if (text === null) return fallback;
  if (!/^[0-9]+$/.test(text) || +text < min || +text > max)
    throw new Error(`${name}: '${text}' is not ${noun} (${allowed})`);
  return +text;
}
let optionError = '', frameLimit = 0, fps = 70, keys = params.get('keys') || '';
try {
  frameLimit = whole('frames', 'a frame count', 0, 2 ** 53, '0 or more', 0);
  fps = whole('fps', 'a frame rate', 0, 1000, '0 to 1000', 70);
  const aspect = params.get('aspect');
  if (aspect !== null && aspect !== 'square' && aspect !== '4:3')
    throw new Error(`aspect: '${aspect}' is not 4:3 or square`);
  squareBox.checked = aspect === 'square';
} catch (e) {
  optionError = e.message;
}

const M = await createSolids();
const call = (name, ...args) => M['_solids_' + name](...args);
const pixels = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, call('rgba'), W * H * 4), W, H);
const palette = Array.from(new Uint32Array(M.HEAPU8.buffer, call('palette'), 16));
const page = () => M.HEAPU8.slice(call('page'), call('page') + W * H);
call('set_fps', fps);

// What the program is doing: 0 running, 1 notice, 2 ended, 3 stopped at the
// frame limit with the picture held (also "ended" to those who ask).
const RUNNING = 0, NOTICE = 1, ENDED = 2, STOPPED = 3;
let state = ENDED, shown = 0, scriptMs = 0, scriptFrames = 0;
window.solids = {
  get frames() { return call('frames'); },
  get state() { return ['running', 'notice', 'ended', 'ended'][state]; },
  get frameMs() { return scriptFrames ? scriptMs / scriptFrames : 0; },
  get keys() { return M.UTF8ToString(call('typed')); },
};

// Sharp scaling, in the screen's own pixels: the largest whole multiple of
// 350 rows that fits, 4:3 or square pixels, black bars around; at 4:3 the
// smallest is 640x480, so that no column is dropped (page row
// floor((y + 1/2) * 350 / 480) for row y: the browser's nearest neighbour).
// An area without room for that (a small phone) gets the largest picture
// that fits. The area is the one the layout settled on (#screen, whatever the
// rows of buttons under it take), as a ResizeObserver reports it each time it
// changes: the first load, a turned phone, fullscreen, a zoom.
const area = document.getElementById('screen');
let areaW = 0, areaH = 0;
function fit() {
  if (!areaW || !areaH) return;
  const ratio = squareBox.checked ? W / H : 4 / 3;
  let h = Math.floor(Math.min(areaH, areaW / ratio) / H) * H;
  if (!squareBox.checked && h < 2 * H) h = areaW >= W && areaH >= 480 ? 480 : 0;
  if (h < H) h = Math.floor(Math.min(areaH, areaW / ratio));
  const w = Math.min(areaW, Math.round(h * ratio));
  const dpr = window.devicePixelRatio || 1;
  for (const c of [canvas, over]) {
    c.style.width = w / dpr + 'px';
    c.style.height = h / dpr + 'px';
    // Whole screen pixels from the area's corner, so that the scaling's
    // rows and columns fall where the rule says.
    c.style.left = Math.floor((areaW - w) / 2) / dpr + 'px';
    c.style.top = Math.floor((areaH - h) / 2) / dpr + 'px';
  }
  over.width = w;
  over.height = h;
  drawOverlay();
}
// The exact count of screen pixels where the browser gives it and it agrees
// with the size in CSS pixels (an emulated pixel ratio reports CSS pixels).
new ResizeObserver(([e]) => {
  const dpr = window.devicePixelRatio || 1, box = e.devicePixelContentBoxSize?.[0];
  const w = e.contentRect.width * dpr, h = e.contentRect.height * dpr;
  const exact = box && Math.abs(box.inlineSize - w) < 1 && Math.abs(box.blockSize - h) < 1;
  areaW = exact ? box.inlineSize : Math.floor(w);
  areaH = exact ? box.blockSize : Math.floor(h);
  fit();
}).observe(area, { box: 'device-pixel-content-box' });
squareBox.addEventListener('change', () => { fit(); canvas.focus(); });

// The canvas gets the last picture of a callback; a recording every one.
function draw() {
  const n = call('presents');
  if (n === shown) return;
  shown = n;
  ctx.putImageData(pixels, 0, 0);
  drawOverlay();
}

// The overlay (Ctrl+F8), on a canvas of its own over the picture, at the
// screen's own pixels: what the launcher describes for the frame on show
// (host/web/overlay.h), drawn as the window draws it, in its inks and
// 8x8 font, lines one pixel wide for each 700 rows, text at a whole number of
// pixels a font pixel. Never drawn into the page.
const over = document.getElementById('overlay');
const octx = over.getContext('2d');
const flat = new Int16Array(M.HEAPU8.buffer, call('overlay'), call('overlay_size'));
const font = M.HEAPU8.slice(call('font'), call('font') + 2048);
const inks = Array.from(new Uint32Array(M.HEAPU8.buffer, call('overlay_inks'), 7),
  (c) => 0xFF000000 | (c & 255) << 16 | (c & 0xFF00) | c >> 16);
let overImage = null, overPixels = null;
function drawOverlay() {
  const ow = over.width, oh = over.height;
  octx.clearRect(0, 0, ow, oh);
  if (!call('overlay_on') || !call('presents') || (state !== RUNNING && state !== NOTICE &&
      state !== STOPPED)) return;
  if (!overImage || overImage.width !== ow || overImage.height !== oh) {
    overImage = new ImageData(ow, oh);
    overPixels = new Uint32Array(overImage.data.buffer);
  }
  const b = overPixels, shadow = inks[6];
  b.fill(0);
  call('overlay');
  const line = Math.max(1, Math.trunc(oh / 700)), size = Math.max(1, Math.trunc((oh * 2 + 525) / 1050));
  const mark = 2 * line + 3;
  const px = (x) => Math.trunc((2 * x + 1) * ow / (2 * W));
  const py = (y) => Math.trunc((2 * y + 1) * oh / (2 * H));
  const rect = (x, y, w, h, c) => {
    const x0 = Math.max(0, x), x1 = Math.min(ow, x + w);
    for (let r = Math.max(0, y); r < Math.min(oh, y + h); ++r) if (x1 > x0) b.fill(c, r * ow + x0, r * ow + x1);
  };
  const segment = (x0, y0, x1, y1, c) => {
    const dx = Math.abs(x1 - x0), dy = -Math.abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    for (let e = dx + dy; ;) {
      if (x0 >= 0 && x0 < ow && y0 >= 0 && y0 < oh) b[y0 * ow + x0] = c;
      if (x0 === x1 && y0 === y1) return;
      const e2 = 2 * e;
      if (e2 >= dy) { e += dy; x0 += sx; }
      if (e2 <= dx) { e += dx; y0 += sy; }
    }
  };
  // A thick line is the thin one again beside itself, over a shadow below and
  // to the right of it.
  const polyline = (p, c) => {
    const strokes = (from, to, c) => {
      for (let dy = from; dy < to; ++dy)
        for (let dx = from; dx < to; ++dx)
          for (let k = 0; k + 1 < p.length; ++k)
            segment(p[k][0] + dx, p[k][1] + dy, p[k + 1][0] + dx, p[k + 1][1] + dy, c);
    };
    strokes(line, 2 * line, shadow);
    strokes(0, line, c);
  };
  const text = (x, y, s, c) => {
    for (const ch of s) {
      for (let row = 0; row < 8; ++row)
        for (let col = 0; col < 8; ++col)
          if (font[ch * 8 + row] & 0x80 >> col) rect(x + col * size, y + row * size, size, size, c);
      x += 8 * size;
    }
  };
  const labelled = (x, y, s, c) => { text(x + size, y + size, s, shadow); text(x, y, s, c); };
  let i = 0;
  const next = () => flat[i++];
  const chars = () => { const n = next(); i += n; return flat.subarray(i - n, i); };
  const counts = [next(), next(), next(), next()];
  for (let k = 0; k < counts[0]; ++k) {
    const l = px(next()), t = py(next()), r = px(next()), bt = py(next());
    polyline([[l, t], [r, t], [r, bt], [l, bt], [l, t]], inks[next()]);
  }
  const labels = [];
  for (let k = 0; k < counts[1]; ++k) {
    const c = inks[next()], n = next(), p = [];
    for (let j = 0; j < n; ++j) p.push([px(next()), py(next())]);
    const s = chars();
    if (n >= 2) polyline(p.concat([p[0]]), c);
    if (n && s.length) {
      const cx = Math.trunc(p.reduce((a, q) => a + q[0], 0) / n), cy = Math.trunc(p.reduce((a, q) => a + q[1], 0) / n);
      labels.push([cx - 4 * size * s.length, cy - 4 * size, s, c]);
    }
  }
  const marks = [];
  for (let k = 0; k < counts[2]; ++k) {
    const x = px(next()), y = py(next()), c = inks[next()];
    labels.push([x + mark, y + (mark >> 1), chars(), c]);
    marks.push([x - (mark >> 1), y - (mark >> 1), c]);
  }
  for (const l of labels) labelled(...l);
  // The marks over every label, so that each shows whole where its point is.
  for (const [x, y, c] of marks) rect(x, y, mark, mark, c);
  for (let k = 0; k < counts[3]; ++k) {
    const x = px(next()), y = py(next()), ln = next(), col = next(), c = inks[next()];
    labelled(x + col * 8 * size, y + ln * 10 * size, chars(), c);
  }
  octx.putImageData(overImage, 0, 0);
}
let recorded = 0;
function record() {
  const n = call('presents');
  if (recorder && n !== recorded) recorder.frame(page());
  recorded = n;
}

// The text screen after the end: the picture goes, as closegraph took it.
function textScreen(lines) {
  ctx.fillStyle = '#000';
  ctx.fillRect(0, 0, W, H);
  ctx.fillStyle = '#aaa';
  ctx.font = '13px monospace';
  ctx.textBaseline = 'top';
  // Words wrapped at the screen's 80 columns.
  const rows = lines.flatMap((line) => line.match(/.{1,80}(\s|$)|\S+/g) || ['']);
  rows.forEach((row, i) => ctx.fillText(row.trimEnd(), 0, i * 14, W));
}

// A fresh run, every piece of state as at program start.
function start() {
  if (optionError) return fail(optionError);
  const status = M.ccall('solids_start', 'number', ['string', 'number'], [keys, frameLimit]);
  if (status !== 0) return fail(M.UTF8ToString(call('error')));
  state = RUNNING;
  shown = 0;
  showStatus();
  schedule();
}
function fail(message) {
  state = ENDED;
  drawOverlay();
  statusLine.textContent = message;
  textScreen(['solids: ' + message, '', 'Fix the address and load it again.']);
}
function ended() {
  if (state === STOPPED) showStatus();
  stopRecording();
  drawOverlay();
  if (state === ENDED) {
    textScreen(['The program has ended (exit status 0).', '', 'C:\\>_', '',
                'Press a key, or click, to run it again.']);
  }
}

// The frame loop: an accumulator of elapsed time runs the frames that are
// due at the chosen rate, one or two in a callback on a 60 Hz screen; after
// a stall (a hidden tab) it starts afresh rather than racing to catch up.
// fps 0: unpaced, as many frames as fit in 10 ms of each callback. While the
// run holds (paused) no callback is asked for: nothing runs until it goes on.
let last = null, due = 0, scheduled = false;
function schedule() {
  if (scheduled || state !== RUNNING || call('holding')) return;
  scheduled = true;
  last = null;
  requestAnimationFrame(tick);
}
function tick(now) {
  scheduled = false;
  if (state !== RUNNING || call('holding')) return;
  fps = call('fps');
  const period = fps > 0 ? 1000 / fps : 0;
  if (last === null || now - last > 250) due = period;
  else due += now - last;
  last = now;
  const begin = performance.now();
  let ran = 0;
  while (state === RUNNING && !call('holding') &&
         (fps > 0 ? due >= period : performance.now() - begin < 10)) {
    state = call('frame');
    record();
    due -= period;
    ++ran;
    // At most 4 frames a callback, more at rates above 120 a second.
    if (fps > 0 && ran >= Math.max(4, fps / 30)) { due = 0; break; }
  }
  draw();
  scriptMs += performance.now() - begin;
  scriptFrames += ran;
  if (state === RUNNING) { scheduled = true; requestAnimationFrame(tick); }
  else if (state !== NOTICE) ended();
}

// Pause, steps and the rate, which the back-end keeps (Alt+Pause, Ctrl+F9 to
// Ctrl+F12): a step due runs its frame here; a run that goes on again is
// scheduled afresh.
function control() {
  fps = call('fps');
  while (state === RUNNING && call('take_step')) {
    state = call('frame');
    record();
    draw();
    if (state !== RUNNING && state !== NOTICE) ended();
  }
  schedule();
  showStatus();
}
// A run stopped by ?frames= or its key script's STOP says so, and how to go on.
const stopped = () => `Stopped at frame ${call('frames')}: press a key or click the picture to run it again.`;
function showStatus() {
  statusLine.textContent = state === STOPPED ? stopped() : M.UTF8ToString(call('status'));
}

// The notice waits for a key without running frames: each key that reaches
// the program is offered to the rest of shut-down.
function afterKey() {
  if (state !== NOTICE) return;
  state = call('end');
  if (state !== NOTICE) { record(); draw(); ended(); }
}

const help = document.getElementById('help');
function closeHelp() {
  help.hidden = true;
  canvas.focus();
}
const modifiers = (e) => (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
  (e.metaKey ? 8 : 0) | (e.getModifierState('AltGraph') ? 16 : 0) |
  (e.getModifierState('NumLock') ? 32 : 0);
// While the Keys help is open no key reaches the program: ESC closes the
// help, Tab, Enter and Space work its Close button, the page's own keys
// (Ctrl+F9 ...) act, and the rest do nothing.
function helpKey(e) {
  const kind = M.ccall('solids_key_kind', 'number', ['string', 'string', 'number'],
    [e.code, e.key, modifiers(e)]);
  if (kind === 1 && e.code === 'Escape') {
    e.preventDefault();
    if (!e.repeat) closeHelp();
  } else if (kind === 1 && !['Tab', 'Enter', 'NumpadEnter', 'Space'].includes(e.code)) {
    e.preventDefault();
  }
  return kind === 1;
}
window.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLInputElement && e.target.type !== 'checkbox') return;
  if (!help.hidden && helpKey(e)) return;
  const kind = M.ccall('solids_key', 'number', ['string', 'string', 'number', 'number', 'number'],
    [e.code, e.key, modifiers(e), e.repeat ? 1 : 0, 1]);
  if (kind === 0) return;  // the browser's
  e.preventDefault();
  if (kind === 3) toggleFullscreen();
  else if (kind === 4) screenshot();
  else if (kind === 5) toggleRecording();
  else if (kind === 6) drawOverlay();
  else if (kind > 6) control();
  else if (kind === 1 && !e.repeat) {
    if (state === ENDED || state === STOPPED) start();
    else afterKey();
  }
});
window.addEventListener('keyup', (e) => M.ccall('solids_key', 'number',
  ['string', 'string', 'number', 'number', 'number'], [e.code, e.key, 0, 0, 0]));
window.addEventListener('blur', () => call('release_keys'));
canvas.addEventListener('pointerdown', () => {
  canvas.focus();
  if (state === ENDED || state === STOPPED) start();
});

// On a touch screen, a row of the program's keys.
const touch = document.getElementById('touch');
for (const k of 'ORTXYZKLMNVBQWHJA'.split('').concat(['ESC'])) {
  const b = document.createElement('button');
  b.textContent = k;
  b.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    if (!help.hidden) return k === 'ESC' && closeHelp();
    if (state === ENDED || state === STOPPED) return start();
    call('type', k === 'ESC' ? 27 : k.toLowerCase().charCodeAt(0));
    afterKey();
  });
  touch.appendChild(b);
}

function toggleFullscreen() {
  const done = document.fullscreenElement ? document.exitFullscreen()
                                          : document.documentElement.requestFullscreen();
  done.catch((e) => { statusLine.textContent = 'fullscreen: ' + e.message; });
}

// Files go to the browser's downloads under the native names, numbered in
// this page's life.
const counts = { png: 0, gif: 0 };
function download(bytes, ext, type) {
  const name = `solids-${String(++counts[ext]).padStart(3, '0')}.${ext}`;
  const a = document.createElement('a');
  a.href = URL.createObjectURL(new Blob([bytes], { type }));
  a.download = name;
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 60000);
  statusLine.textContent = 'saved ' + name + (state === STOPPED ? '. ' + stopped() : '');
}

// The screenshot: a 4-bit indexed PNG of the page on show with the 16
// colours and the pixel aspect in pHYs, like the native one; deflate by the
// browser's CompressionStream.
const crcTable = Array.from({ length: 256 }, (_, n) => {
  for (let k = 0; k < 8; ++k) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
  return n >>> 0;
});
function chunk(type, data) {
  const out = new Uint8Array(12 + data.length), view = new DataView(out.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
  out.set(data, 8);
  let c = 0xFFFFFFFF;
  for (let i = 4; i < 8 + data.length; ++i) c = crcTable[(c ^ out[i]) & 0xFF] ^ (c >>> 8);
  view.setUint32(8 + data.length, (c ^ 0xFFFFFFFF) >>> 0);
  return out;
}
async function png(pixels, square) {
  const rows = new Uint8Array(H * (1 + W / 2));
  for (let y = 0, o = 0; y < H; ++y) {
    rows[o++] = 0;  // no filter
    for (let x = 0; x < W; x += 2) rows[o++] = pixels[y * W + x] << 4 | pixels[y * W + x + 1];
  }
  const idat = new Uint8Array(await new Response(
    new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
  const ihdr = new Uint8Array(13), hv = new DataView(ihdr.buffer);
  hv.setUint32(0, W); hv.setUint32(4, H); ihdr[8] = 4; ihdr[9] = 3;
  const plte = new Uint8Array(palette.flatMap((c) => [c >> 16 & 255, c >> 8 & 255, c & 255]));
  // Pixels per unit across : down, 48:35 for the 4:3 picture's tall pixels.
  const phys = new Uint8Array(9), pv = new DataView(phys.buffer);
  pv.setUint32(0, square ? 1 : 48); pv.setUint32(4, square ? 1 : 35);
  const parts = [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
                 chunk('PLTE', plte), chunk('pHYs', phys), chunk('IDAT', idat),
                 chunk('IEND', new Uint8Array(0))];
  return new Blob(parts, { type: 'image/png' });
}
async function screenshot() {
  if (!call('presents')) return;
  download(await png(page(), squareBox.checked), 'png', 'image/png');
}

// The recording: every shown frame, only the rectangle that changed stored
// over the last, each frame's delay the native recording's (100/fps
// centiseconds with the rounding carried forward; the last frame as long as
// it was on show, at most 10 s). gifenc writes each frame at the top left:
// its image descriptor's position is set after.
let recorder = null;
function toggleRecording() {
  if (recorder) return stopRecording();
  if (!call('presents')) return;
  recorder = new Recorder(fps > 0 ? fps : 70, page());
  recorded = call('presents');
  document.getElementById('rec').classList.add('on');
  document.title = 'REC solids';
  statusLine.textContent = 'recording';
}
function stopRecording() {
  if (!recorder) return;
  const bytes = recorder.close();
  recorder = null;
  document.getElementById('rec').classList.remove('on');
  document.title = 'solids';
  download(bytes, 'gif', 'image/gif');
}
class Recorder {
  constructor(fps, first) {
    this.gif = GIFEncoder();
    this.fps = fps;
    this.palette = palette.map((c) => [c >> 16 & 255, c >> 8 & 255, c & 255]);
    this.shown = first;
    this.pending = [0, 0, W - 1, H - 1];
    this.frames = 1;
    this.pendingFrames = 0;
    this.written = 0;
    this.first = true;
    this.since = performance.now();
  }
  paced(frames) { return Math.floor((frames * 200 + this.fps) / (2 * this.fps)); }
  frame(next) {
    ++this.frames;
    const r = changed(this.shown, next);
    if (!r) return;
    this.write(this.paced(this.frames - 1));
    for (let y = r[1]; y <= r[3]; ++y)
      this.shown.set(next.subarray(y * W + r[0], y * W + r[2] + 1), y * W + r[0]);
    this.pending = r;
    this.pendingFrames = this.frames - 1;
    this.since = performance.now();
  }
  write(end) {
    const delay = Math.max(0, Math.min(65535, end - this.written));
    this.written += delay;
    const [l, t, r, b] = this.pending, w = r - l + 1, h = b - t + 1;
    const rect = new Uint8Array(w * h);
    for (let y = 0; y < h; ++y) rect.set(this.shown.subarray((t + y) * W + l, (t + y) * W + r + 1), y * w);
    const at = this.gif.bytesView().length;
    this.gif.writeFrame(rect, w, h, { palette: this.first ? this.palette : undefined,
      delay: delay * 10, dispose: 1, colorDepth: 4, repeat: 0 });
    if (!this.first) {  // the image descriptor after the 8-byte graphic control extension
      const bytes = this.gif.stream.bytesView();
      bytes[at + 9] = l & 255; bytes[at + 10] = l >> 8; bytes[at + 11] = t & 255; bytes[at + 12] = t >> 8;
    }
    this.first = false;
  }
  close() {
    const shownCs = Math.round(Math.min(performance.now() - this.since, 10000) / 10);
    this.write(Math.max(this.paced(this.frames), this.paced(this.pendingFrames) + shownCs));
    this.gif.finish();
    return this.gif.bytes();
  }
}
function changed(a, b) {
  let top = 0, bottom = H - 1;
  const same = (y) => { for (let x = 0; x < W; ++x) if (a[y * W + x] !== b[y * W + x]) return false; return true; };
  while (top < H && same(top)) ++top;
  if (top === H) return null;
  while (same(bottom)) --bottom;
  let left = W, right = -1;
  for (let y = top; y <= bottom; ++y) {
    for (let x = 0; x < left; ++x) if (a[y * W + x] !== b[y * W + x]) { left = x; break; }
    for (let x = W - 1; x > right; --x) if (a[y * W + x] !== b[y * W + x]) { right = x; break; }
  }
  return [left, top, right, bottom];
}

// The buttons leave the keys with the canvas.
const button = (id, f) => document.getElementById(id).addEventListener('click', () => { f(); canvas.focus(); });
button('full', toggleFullscreen);
button('shot', screenshot);
button('rec', toggleRecording);
button('helpb', () => {
  help.hidden = !help.hidden;
  call('release_keys');  // a key held stops repeating into the program
});
button('helpclose', closeHelp);

canvas.focus();
start();
