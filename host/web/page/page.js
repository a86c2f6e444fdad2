// The page around the program: its frame loop (requestAnimationFrame, 70
// frames a second whatever the screen's rate), the canvas and its scaling,
// keys, the closing notice's wait, the end and a fresh run, pause, single
// steps and the frame-rate ladder, the overlay over the picture, screenshots
// as indexed PNG files and recordings as animated GIF or PNG files, both at
// the display's shape, the address options, models from files (the Solid
// button, a drop, ?solid=; the code that reads them is models.js, fetched
// when first wanted), and the address that replays a run (Share). The
// program and its web back-end are the wasm (solids.js); this script only
// calls its entry points (launcher/web/entry.cpp).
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
let optionError = '', frameLimit = 0, fps = 70, upscale = 2, hidden = 0;
let keys = params.get('keys') || '';
// The object a run starts on, from 1 (?object=N, then the first model of the
// set loaded last); 0 the cube. The program checks it against the solids
// loaded.
let startObject = 0;
// ?object= by name, as --object takes it: a built-in solid's, or a ?solid=
// model's address or file name; 0 for none of them.
function objectName(text, names = params.getAll('solid')) {
  const builtin = ['cube', 'octahedron', 'bipyramid', 'prism'].indexOf(text);
  if (builtin >= 0) return builtin + 1;
  let file = names.indexOf(text);
  if (file < 0) file = names.findIndex((a) => a.split('/').pop() === text);
  return file >= 0 ? 5 + file : 0;
}
try {
  frameLimit = whole('frames', 'a frame count', 0, 2 ** 53, '0 or more', 0);
  startObject = objectName(params.get('object')) ||
    whole('object', 'an object number', 1, 2 ** 31 - 1, '1 or more', 0);
  fps = whole('fps', 'a frame rate', 0, 1000, '0 to 1000', 70);
  upscale = whole('upscale', 'an image scale', 1, 8, '1 to 8', 2);
  const aspect = params.get('aspect');
  if (aspect !== null && aspect !== 'square' && aspect !== '4:3')
    throw new Error(`aspect: '${aspect}' is not 4:3 or square`);
  squareBox.checked = aspect === 'square';
  hidden = ['auto', 'back-face', 'depth'].indexOf(params.get('hidden') ?? 'auto');
  if (hidden < 0) throw new Error(`hidden: '${params.get('hidden')}' is not auto, back-face or depth`);
} catch (e) {
  optionError = e.message;
}

const M = await createSolids();
const call = (name, ...args) => M['_solids_' + name](...args);
// The wasm's memory grows as a model needs it, and each growth leaves the
// views made before it empty: every view that lives from call to call is
// made anew from M.HEAPU8 once the memory is another.
let pixels = null;
const picture = () => (pixels?.data.buffer === M.HEAPU8.buffer ? pixels
  : pixels = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, call('rgba'), W * H * 4), W, H));
const palette = Array.from(new Uint32Array(M.HEAPU8.buffer, call('palette'), 16));
const page = () => M.HEAPU8.slice(call('page'), call('page') + W * H);
call('set_fps', fps);

// What the program is doing: 0 running, 1 notice, 2 ended, 3 stopped at the
// frame limit with the picture held (also "ended" to those who ask), 4 the
// first run not started yet (?solid= models loading).
const RUNNING = 0, NOTICE = 1, ENDED = 2, STOPPED = 3, LOADING = 4;
let state = LOADING, runs = 0, shown = 0, scriptMs = 0, scriptFrames = 0, catchUp = 0;
window.solids = {
  get frames() { return call('frames'); },
  get state() { return ['running', 'notice', 'ended', 'ended', 'loading'][state]; },
  get frameMs() { return scriptFrames ? scriptMs / scriptFrames : 0; },
  get keys() { return M.UTF8ToString(call('typed')); },
  get replaying() { return catchUp > 0; },
  link: () => link(),
};

// Sharp scaling, in the screen's own pixels: the largest whole multiple of
// 350 rows that fits, 4:3 or square pixels, black bars around; at 4:3 the
// smallest is 640x480, so that no column is dropped (page row
// floor((y + 1/2) * 350 / 480) for row y: the browser's nearest neighbour).
// An area without room for that (a small phone) gets the largest picture
// that fits. The area is the one the layout settled on (#screen, whatever the
// buttons under or beside it take), as a ResizeObserver reports it each time
// it changes: the first load, a turned phone, fullscreen, a zoom.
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
  ctx.putImageData(picture(), 0, 0);
  drawOverlay();
}

// The overlay (Ctrl+F8), on a canvas of its own over the picture, at the
// screen's own pixels: what the launcher describes for the frame on show,
// drawn by the window's own painter (host/core/overlay_painter.h) in the
// wasm. Never drawn into the page.
const over = document.getElementById('overlay');
const octx = over.getContext('2d');
function drawOverlay() {
  const ow = over.width, oh = over.height;
  octx.clearRect(0, 0, ow, oh);
  if (!call('overlay_on') || !call('presents') || (state !== RUNNING && state !== NOTICE &&
      state !== STOPPED)) return;
  const at = call('overlay', ow, oh);
  if (at) octx.putImageData(new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, at, ow * oh * 4), ow, oh), 0, 0);
}
let recorded = 0;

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

// Models from files (the Solid button, a drop, ?solid=): the code that
// reads them (models.js, and the readers' worker it starts) is fetched when
// a model is first loaded, so that the page as it opens carries none of it.
// Each fresh run adds the models loaded so far after its reset, as --solid
// does. A set of files loads whole, then a fresh run starts on its first
// model, or it changes nothing and says why; one set at a time.
let solidError = '';  // a ?solid= that failed: no run until a set loads
let chosen = false;   // a file chosen or dropped is loaded, which no link can carry
let reader = null, loading = Promise.resolve();
const models = () => (reader ??= import(new URL('models.js', import.meta.url).href)
  .then((m) => m.models({ M, call, say })));
function loadFiles(list) {
  if (!list.length) return;
  loading = loading.then(async () => {
    try {
      const [first, notes] = await (await models()).addFiles(list);
      chosen = true;
      stopRecording();
      solidError = '';
      start(first);
      say(notes);
    } catch (e) {
      // A set refused: so until the program has a key, and the run goes on.
      const k = keyed;
      say(e.message, () => keyed === k);
    }
    canvas.focus();
  });
}
const picker = document.getElementById('solidfile');
picker.addEventListener('change', () => { loadFiles([...picker.files]); picker.value = ''; });
window.addEventListener('dragover', (e) => e.preventDefault());
window.addEventListener('drop', (e) => { e.preventDefault(); loadFiles([...e.dataTransfer.files]); });

// A fresh run, every piece of state as at program start, on the object
// given (a model just loaded: from 0 among them) or else ?object='s; the
// status line's note about models is cleared, as it was about the run before.
function start(first = -1) {
  if (optionError || solidError) return fail(optionError || solidError);
  if (first >= 0) startObject = 5 + first;
  call('set_hidden', hidden);  // ?hidden=, which Share keeps in the address
  const status = M.ccall('solids_start', 'number', ['string', 'number', 'number'],
                         [keys, frameLimit, startObject]);
  if (status !== 0) return fail(M.UTF8ToString(call('error')));
  state = RUNNING;
  ++runs;
  shown = 0;
  catchUp = call('catch_up');
  note = '';
  showStatus();
  schedule();
}
function fail(message) {
  state = ENDED;
  drawOverlay();
  say(message);
  textScreen(['solids: ' + message, '', 'Fix the address and load it again.']);
}
function ended() {
  showStatus();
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
  if (catchUp && replay(now)) return;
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

// A link's run: the frames up to its frame run unpaced and undrawn, some
// 30 ms of them a callback, then the picture of that frame is shown and the
// run goes on live from it, its next frame one period later. True while it
// has more to run.
function replay(now) {
  const begin = performance.now();
  while (state === RUNNING && !call('holding') && call('frames') < catchUp &&
         performance.now() - begin < 30) state = call('frame');
  if (state === RUNNING && call('frames') < catchUp) {
    say(`replaying the link: frame ${call('frames')} of ${catchUp}`, () => catchUp);
    scheduled = true;
    requestAnimationFrame(tick);
    return true;
  }
  catchUp = 0;
  draw();
  showStatus();
  if (state !== RUNNING) {
    if (state !== NOTICE) ended();
    return true;
  }
  last = now;
  due = 0;
  scheduled = true;
  requestAnimationFrame(tick);
  return true;
}

// The address that replays this run so far (Share): this page's, its
// options as they are now, and the keys that reached the program with the
// frames run, as a compact script (launcher/key_script.h) that the page
// opening it catches up to. ?frames= is left out: it would stop the run
// there rather than go on.
function link() {
  const compact = M.UTF8ToString(call('link'));
  const options = new URLSearchParams(location.search);
  for (const name of ['keys', 'frames', 'aspect', 'fps', 'object']) options.delete(name);
  if (squareBox.checked) options.set('aspect', 'square');
  if (startObject > 1) options.set('object', startObject);
  if (call('fps') !== 70) options.set('fps', call('fps'));
  const rest = options.toString();
  return location.origin + location.pathname + '?' + (rest ? rest + '&' : '') + 'keys=' + compact;
}
function share() {
  const address = link(), box = document.getElementById('link');
  box.value = address;
  box.hidden = false;
  // Each word about the link holds while the run it replays goes on.
  const run = runs, live = () => run === runs && state <= NOTICE;
  if (chosen) return say('the link cannot carry a solid chosen from a file or dropped', live);
  const copied = navigator.clipboard?.writeText(address) ?? Promise.reject(new Error());
  copied.then(() => { say('address copied', live); canvas.focus(); },
              () => { box.focus(); box.select(); say('copy the address', live); });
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
// The status line: what the page says (how far a file has been read, what
// loaded or was refused, a file saved, the link copied), then the run's
// words. A note lasts while it is so: while its condition holds (a
// recording running, the run the link replays going on), and at most until
// the next note or a fresh run.
let note = '', holds = null;
function showStatus() {
  if (holds && !holds()) note = '';
  statusLine.textContent = [note, state === STOPPED ? stopped() : M.UTF8ToString(call('status'))]
    .filter(Boolean).join('. ');
}
function say(text, when = null) {
  note = text;
  holds = when;
  showStatus();
}

// The notice waits for a key without running frames: each key that reaches
// the program is offered to the rest of shut-down.
let keyed = 0;  // the keys that reached the program in this page
function afterKey() {
  ++keyed;
  if (holds) showStatus();
  if (state !== NOTICE) return;
  state = call('end');
  if (state !== NOTICE) { record(); draw(); ended(); }
}

const help = document.getElementById('help');
function closeHelp() {
  help.hidden = true;
  canvas.focus();
}
// A key going down or up, to the back-end; what the page does with it (solids_key).
const key = (...event) => M.ccall('solids_key', 'number', ['string', 'string', 'number', 'number', 'number'], event);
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
  const kind = key(e.code, e.key, modifiers(e), e.repeat ? 1 : 0, 1);
  if (kind === 0) return;  // the browser's
  e.preventDefault();
  if (kind > 2) act(kind);
  else if (kind === 1 && !e.repeat) {
    if (state === ENDED || state === STOPPED) start();
    else afterKey();
  }
});
window.addEventListener('keyup', (e) => key(e.code, e.key, 0, 0, 0));
window.addEventListener('blur', () => call('release_keys'));
canvas.addEventListener('pointerdown', () => {
  canvas.focus();
  if (state === ENDED || state === STOPPED) start();
});

// What the page does for a platform key, its key's or its button's
// (solids_key's answer, 3 to 10).
function act(kind) {
  if (kind === 3) toggleFullscreen();
  else if (kind === 4) screenshot();
  else if (kind === 5) toggleRecording();
  else if (kind === 6) drawOverlay();
  else control();
}

// On a touch screen, buttons for the program's keys, and for the platform
// keys without a button of their own (Ctrl+F8 to Ctrl+F12), each of which
// presses its key, so that it does exactly what the key does.
const touch = document.getElementById('touch');
const tap = (label, f) => {
  const b = document.createElement('button');
  b.textContent = label;
  b.addEventListener('pointerdown', (e) => { e.preventDefault(); f(); });
  touch.appendChild(b);
};
for (const k of [...'ORTXYZKLMNVBQWHJA', 'ESC']) {
  tap(k, () => {
    if (!help.hidden) return k === 'ESC' && closeHelp();
    if (state === ENDED || state === STOPPED) return start();
    call('type', k === 'ESC' ? 27 : k.toLowerCase().charCodeAt(0));
    afterKey();
  });
}
for (const [label, f] of [['Pause', 9], ['Step', 10], ['Slower', 11], ['Faster', 12], ['Overlay', 8]])
  tap(label, () => act(key('F' + f, 'F' + f, 2, 0, 1)));  // with Ctrl

function toggleFullscreen() {
  const done = document.fullscreenElement ? document.exitFullscreen()
                                          : document.documentElement.requestFullscreen();
  done.catch((e) => say('fullscreen: ' + e.message));
}

// Pictures saved from the page (screenshots, recordings) are made by
// recorders.js, fetched at the first one, so that the page as it opens
// carries none of it.
let kinds = null;
const pictures = () => (kinds ??= import(new URL('recorders.js', import.meta.url).href)
  .then((m) => m.recorders({ W, H, palette })));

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
  say('saved ' + name);
}

async function screenshot() {
  if (!call('presents') || catchUp) return;
  const picture = page(), square = squareBox.checked;
  download(await (await pictures()).screenshot(picture, upscale, square), 'png', 'image/png');
}

// Recordings: every frame that runs while recording, at the display's
// shape, as an animated GIF or PNG (the Record button's choice), each frame
// only the rectangle that changed since the one before. The clock of a
// recording: each frame is on show for 1/r s, r the rate in force when it
// ran (70 when unpaced); a pause runs no frame and adds nothing. The first
// frame is the picture on show when the recording started.
// The recorders (recorders.js, with the GIF encoder) are fetched at the
// first picture, so that the page as it opens carries none of them; the
// frames that run until they are there wait in the order they ran.
let recorder = null;
function record() {
  const n = call('presents');
  if (recorder && n !== recorded) recorder.frame(page(), call('fps') || 70);
  recorded = n;
}
function toggleRecording() {
  if (recorder) return stopRecording();
  if (!call('presents') || catchUp) return;
  const n = upscale, square = squareBox.checked, first = page(), rate = call('fps') || 70;
  const kind = document.getElementById('recfmt').value === 'png' ? 'ApngRecorder' : 'GifRecorder';
  const waiting = [], made = pictures().then((k) => {
    const real = new k[kind](new k.Shape(n, square), first, rate);
    for (const [picture, r] of waiting) real.frame(picture, r);
    recorder === proxy && (recorder = real);
    return real;
  });
  const proxy = recorder = { frame: (picture, r) => waiting.push([picture, r]), close: () => made.then((r) => r.close()) };
  recorded = call('presents');
  document.getElementById('rec').classList.add('on');
  document.title = 'REC solids';
  say('recording', () => recorder);
}
async function stopRecording() {
  if (!recorder) return;
  const done = recorder;
  recorder = null;
  document.getElementById('rec').classList.remove('on');
  document.title = 'solids';
  try {
    const [bytes, ext, type] = await done.close();
    download(bytes, ext, type);
  } catch (e) {
    say('recording: ' + e.message);
  }
}

// The buttons leave the keys with the canvas.
const button = (id, f) => document.getElementById(id).addEventListener('click', () => { f(); canvas.focus(); });
button('full', toggleFullscreen);
button('shot', screenshot);
button('rec', toggleRecording);
document.getElementById('share').addEventListener('click', share);
button('helpb', () => {
  help.hidden = !help.hidden;
  call('release_keys');  // a key held stops repeating into the program
});
button('helpclose', closeHelp);
button('solid', () => picker.click());
document.getElementById('recfmt').addEventListener('change', () => canvas.focus());

canvas.focus();
// ?solid=: each address a set of its own, beside which what it names is fetched.
const solidNotes = [];
loading = (async () => {
  for (const address of optionError ? [] : params.getAll('solid')) {
    try {
      solidNotes.push((await (await models()).addAddress(address))[1]);
    } catch (e) {
      solidError = e.message;
      break;
    }
  }
})();
await loading;
start();
if (state === RUNNING) say(solidNotes.filter(Boolean).join('; '));
