// The page around the program: its frame loop (requestAnimationFrame, 70
// frames a second whatever the screen's rate), the canvas and its scaling,
// keys, the closing notice's wait, the end and a fresh run, screenshots as
// indexed PNG files and recordings as animated GIF files, and the address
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

// Sharp scaling: the largest whole multiple of 350 rows (in the screen's own
// pixels) that fits, 4:3 or square pixels, black bars around; a smaller
// screen (a phone) gets the largest picture that fits.
function fit() {
  const bars = document.getElementById('bars').offsetHeight;
  document.documentElement.style.setProperty('--bars', bars + 'px');
  const dpr = window.devicePixelRatio || 1;
  const aw = window.innerWidth * dpr, ah = (window.innerHeight - bars) * dpr;
  const ratio = squareBox.checked ? W / H : 4 / 3;
  let h = Math.floor(Math.min(ah, aw / ratio) / H) * H;
  if (h < H) h = Math.min(ah, aw / ratio);
  const w = squareBox.checked ? Math.round(h * W / H) : Math.round(h * ratio);
  canvas.style.width = w / dpr + 'px';
  canvas.style.height = h / dpr + 'px';
}
window.addEventListener('resize', fit);
squareBox.addEventListener('change', () => { fit(); canvas.focus(); });

// The canvas gets the last picture of a callback; a recording every one.
function draw() {
  const n = call('presents');
  if (n === shown) return;
  shown = n;
  ctx.putImageData(pixels, 0, 0);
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
  last = null;
  requestAnimationFrame(tick);
}
function fail(message) {
  state = ENDED;
  statusLine.textContent = message;
  textScreen(['solids: ' + message, '', 'Fix the address and load it again.']);
}
function ended() {
  stopRecording();
  if (state === ENDED) {
    textScreen(['The program has ended (exit status 0).', '', 'C:\\>_', '',
                'Press a key, or click, to run it again.']);
  }
}

// The frame loop: an accumulator of elapsed time runs the frames that are
// due at the chosen rate, one or two in a callback on a 60 Hz screen; after
// a stall (a hidden tab) it starts afresh rather than racing to catch up.
// fps 0: unpaced, as many frames as fit in 10 ms of each callback.
let last = null, due = 0;
function tick(now) {
  if (state !== RUNNING) return;
  const period = fps > 0 ? 1000 / fps : 0;
  if (last === null || now - last > 250) due = period;
  else due += now - last;
  last = now;
  const begin = performance.now();
  let ran = 0;
  while (state === RUNNING && (fps > 0 ? due >= period : performance.now() - begin < 10)) {
    state = call('frame');
    record();
    due -= period;
    ++ran;
    if (fps > 0 && ran >= 4) { due = 0; break; }
  }
  draw();
  scriptMs += performance.now() - begin;
  scriptFrames += ran;
  if (state === RUNNING) requestAnimationFrame(tick);
  else if (state !== NOTICE) ended();
}

// The notice waits for a key without running frames: each key that reaches
// the program is offered to the rest of shut-down.
function afterKey() {
  if (state !== NOTICE) return;
  state = call('end');
  if (state !== NOTICE) { record(); draw(); ended(); }
}

const modifiers = (e) => (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
  (e.metaKey ? 8 : 0) | (e.getModifierState('AltGraph') ? 16 : 0) |
  (e.getModifierState('NumLock') ? 32 : 0);
window.addEventListener('keydown', (e) => {
  if (e.target instanceof HTMLInputElement && e.target.type !== 'checkbox') return;
  const kind = M.ccall('solids_key', 'number', ['string', 'string', 'number', 'number', 'number'],
    [e.code, e.key, modifiers(e), e.repeat ? 1 : 0, 1]);
  if (kind === 0) return;  // the browser's
  e.preventDefault();
  if (kind === 3) toggleFullscreen();
  else if (kind === 4) screenshot();
  else if (kind === 5) toggleRecording();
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
document.addEventListener('fullscreenchange', fit);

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
  statusLine.textContent = 'saved ' + name;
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
const help = document.getElementById('help');
button('helpb', () => { help.hidden = !help.hidden; });
button('helpclose', () => { help.hidden = true; });

fit();
canvas.focus();
start();
