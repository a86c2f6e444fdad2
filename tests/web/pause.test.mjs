// The host's controls in the page: Alt+Pause and Ctrl+F9 hold the frame loop
// (no frames, no callbacks asked for), Ctrl+F10 runs one frame, and the
// frame numbers and keys stay those of a run without them; Ctrl+F8's overlay
// on its own canvas over the picture, in the overlay's inks, its vertex
// marks at the trace's points, while the picture and Ctrl+F5 keep the page.
// Run by make test-web beside browser.test.mjs; the rate keys are measured
// apart (rate.test.mjs).
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { W, H, canvasPixels, displayShapeDifference, firstDifference, load, open, readPng, readPngFile, runNative,
         site, until } from './support.mjs';

const nodeVariant = resolve(process.env.SOLIDS_NODE || join(site, '../solids-node.js'));
// The overlay's inks (host/core/overlay_inks.cpp), none of them an EGA colour.
const inks = { yellow: 0xFFD21E, green: 0x3CDC5A, red: 0xFF3C46, cyan: 0x3CC8FF, orange: 0xFF9628,
               white: 0xF0F0DC };

let env, palette;
before(async () => {
  env = await open();
  palette = readPngFile(join(runNative(['--frames', '1', '--shot', '1:DIR/p.png']), 'p.png')).palette;
});
after(() => env.close());

// Counts the page's requestAnimationFrame calls.
function watch() {
  const raf = window.requestAnimationFrame.bind(window);
  window.rafCalls = 0;
  window.requestAnimationFrame = (f) => { ++window.rafCalls; return raf(f); };
}
// Notes the platform keys' keydowns that the page leaves to the browser
// (a listener after the page's own, once it runs).
const noteLeftToBrowser = (page) => page.evaluate(() => {
  window.leftToBrowser = [];
  addEventListener('keydown', (e) => {
    if (/^(F\d+|Pause)$/.test(e.code) && !e.defaultPrevented) leftToBrowser.push(e.code);
  });
});
const status = (page) => page.evaluate(() => document.getElementById('status').textContent);
const frames = (page) => page.evaluate(() => solids.frames);
async function pause(page, key) {
  await page.keyboard.press(key);
  await until(page, () => /^PAUSED frame \d+$/.test(document.getElementById('status').textContent));
  const n = await frames(page);
  assert.equal(await status(page), `PAUSED frame ${n}`);
  return n;
}

test('Ctrl+F9 and Alt+Pause hold the run with no frame loop; Ctrl+F10 runs one frame; the keys replay natively', async () => {
  const page = await load(env, '', { init: watch });
  await noteLeftToBrowser(page);
  await until(page, () => solids.frames >= 20);
  for (const [key, again] of [['Control+F9', 'Alt+Pause'], ['Alt+Pause', 'Control+F9']]) {
    const held = await pause(page, key);
    const calls = await page.evaluate(() => rafCalls);
    await page.waitForTimeout(1000);  // a second in which 70 frames would run, were they running
    assert.equal(await frames(page), held, 'no frame while paused');
    assert.equal(await page.evaluate(() => rafCalls), calls, 'no callback asked for while paused');
    await page.keyboard.press(again);
    await until(page, (n) => solids.frames >= n + 10, held);
    assert.equal(await status(page), '');
  }
  // A key typed while paused waits for the next frame, which a step runs.
  const held = await pause(page, 'Control+F9');
  await page.keyboard.press('o');
  await page.waitForTimeout(300);
  assert.equal(await frames(page), held);
  await page.keyboard.press('Control+F10');
  await until(page, (n) => solids.frames === n + 1, held);
  await page.keyboard.press('Control+F10');
  await until(page, (n) => solids.frames === n + 2, held);
  await page.waitForTimeout(300);
  assert.equal(await frames(page), held + 2, 'exactly one frame a step');
  assert.equal(await status(page), `PAUSED frame ${held + 2}`);
  // The page's keys, replayed headless, end on the picture on show.
  const keys = await page.evaluate(() => solids.keys);
  assert.match(keys, new RegExp(`^${held + 1}:o\\n$`));
  const dir = runNative(['--keys', keys, '--frames', String(held + 2), '--shot', `${held + 2}:DIR/s.png`]);
  assert.equal(firstDifference(await canvasPixels(page, palette), readPngFile(join(dir, 's.png')).pixels), null);
  // A step while running pauses.
  await page.keyboard.press('Control+F9');
  await until(page, (n) => solids.frames >= n + 10, held);
  await pause(page, 'Control+F10');
  assert.deepEqual(await page.evaluate(() => leftToBrowser), []);
  assert.deepEqual(page.errors, []);
});

// In the page: the overlay canvas's size, each ink's pixel count, whether it
// is transparent elsewhere, and the colour around each of the given points
// (page coordinates), scaled as the overlay scales them.
function overlayPixels(points) {
  const c = document.getElementById('overlay'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rgb = (i) => d[i] << 16 | d[i + 1] << 8 | d[i + 2];
  const counts = {};
  let opaque = 0, half = 0;
  for (let i = 0; i < d.length; i += 4) {
    if (d[i + 3] === 255) { ++opaque; counts[rgb(i)] = (counts[rgb(i)] || 0) + 1; } else if (d[i + 3]) ++half;
  }
  const line = Math.max(1, Math.trunc(c.height / 700)), mark = 2 * line + 3;
  const at = points.map(([x, y]) => {
    const cx = Math.trunc((2 * x + 1) * c.width / 1280), cy = Math.trunc((2 * y + 1) * c.height / 700);
    const square = new Set();
    for (let dy = -(mark >> 1); dy < mark - (mark >> 1); ++dy)
      for (let dx = -(mark >> 1); dx < mark - (mark >> 1); ++dx) square.add(rgb(4 * ((cy + dy) * c.width + cx + dx)));
    return [...square];
  });
  const box = c.getBoundingClientRect(), picture = document.getElementById('canvas').getBoundingClientRect();
  return { w: c.width, h: c.height, counts, opaque, half, at, box: [box.x, box.y, box.width, box.height],
           picture: [picture.x, picture.y, picture.width, picture.height] };
}

test('Ctrl+F8 draws the overlay over the picture in its inks, marks at the trace points; the page stays the page', async () => {
  const page = await load(env, '?keys=' + encodeURIComponent('5:r 6:r'));
  await noteLeftToBrowser(page);
  await until(page, () => solids.frames >= 60);
  const n = await pause(page, 'Control+F9');
  await page.keyboard.press('Control+F8');
  // The trace's points of that frame, from the same program under node.
  const trace = execFileSync('node', [nodeVariant, '--headless', '--keys', '5:r 6:r', '--frames', String(n),
                                      '--trace', '-'], { encoding: 'utf8', timeout: 60000 });
  const last = JSON.parse(trace.trim().split('\n').at(-1));
  assert.equal(last.frame, n);
  const points = last.screen_now.slice(0, last.vertex_count);
  const over = await page.evaluate(overlayPixels, points);
  assert.deepEqual(over.box, over.picture, 'the overlay lies exactly over the picture');
  assert.ok(over.w > W && over.h > H, `drawn at the screen's pixels (${over.w}x${over.h})`);
  assert.equal(over.half, 0, 'no half-transparent pixels: sharp');
  for (const [name, rgb] of Object.entries(inks)) assert.ok(over.counts[rgb] > 20, `${name} pixels`);
  const named = new Set([...Object.values(inks), 0x141414]);
  assert.deepEqual(Object.keys(over.counts).map(Number).filter((rgb) => !named.has(rgb)), [],
                   'only the inks and their shadow');
  over.at.forEach((colours, i) => assert.deepEqual(colours, [inks.yellow], `vertex ${i} at ${points[i]}`));
  // The picture under it, and the screenshot, are the page alone.
  const dir = runNative(['--keys', '5:r 6:r', '--frames', String(n), '--shot', `${n}:DIR/s.png`]);
  const expected = readPngFile(join(dir, 's.png')).pixels;
  assert.equal(firstDifference(await canvasPixels(page, palette), expected), null);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F5')]);
  // At the display's shape, every pixel the page pixel under it.
  assert.equal(displayShapeDifference(readPng(readFileSync(await download.path())), expected), null);
  // A step redraws it for the next frame; Ctrl+F8 again takes it away.
  await page.keyboard.press('Control+F10');
  await until(page, (k) => solids.frames === k + 1, n);
  assert.notDeepEqual((await page.evaluate(overlayPixels, points)).counts, over.counts);
  await page.keyboard.press('Control+F8');
  assert.equal((await page.evaluate(overlayPixels, [])).opaque, 0);
  assert.deepEqual(await page.evaluate(() => leftToBrowser), []);
  assert.deepEqual(page.errors, []);
});

// The page's overlay is the window surface's, pixel for pixel: both drawn
// by the one painter (host/core/overlay_painter.h), the window's into its
// surface's pixels (tests/e2e/overlay_paint paints them for a run, as the
// window's surface way of presenting does), the page's into its overlay
// canvas, here at the 1400x1050 of a screen of twice the pixels.
const overlayPaint = resolve(process.env.SOLIDS_OVERLAY_PAINT ||
                             join(process.env.SOLIDS_NATIVE || 'build/solids', '../tests/overlay_paint'));
test('the overlay on the page equals the window surface\'s at the same size, pixel for pixel', async () => {
  const keys = '5:r 6:r 40:x', frames = 80;
  const page = await load(env, `?keys=${encodeURIComponent(keys)}&frames=${frames}`,
                          { viewport: { width: 760, height: 640 }, deviceScaleFactor: 2 });
  await until(page, (n) => solids.frames === n && solids.state === 'ended', frames);
  await page.keyboard.press('Control+F8');
  const shown = await page.evaluate(async () => {
    const c = document.getElementById('overlay'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', d));
    return { w: c.width, h: c.height, sha: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };
  });
  assert.deepEqual([shown.w, shown.h], [1400, 1050]);
  const painted = execFileSync(overlayPaint, [keys, String(frames), String(shown.w), String(shown.h)],
                               { maxBuffer: 64 << 20, timeout: 60000 });
  assert.equal(painted.length, shown.w * shown.h * 4);
  let drawn = 0;
  for (let i = 3; i < painted.length; i += 4) drawn += painted[i] !== 0;
  assert.ok(drawn > 5000, `the window's overlay drew ${drawn} pixels`);
  if (createHash('sha256').update(painted).digest('hex') !== shown.sha) {
    // Where they differ first, fetched only then.
    const pixels = await page.evaluate(() => {
      const c = document.getElementById('overlay');
      return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
    });
    const i = pixels.findIndex((v, k) => v !== painted[k]);
    assert.fail(`pixel ${(i >> 2) % shown.w},${Math.floor((i >> 2) / shown.w)}: the page's ` +
                `${pixels.slice(i & ~3, (i & ~3) + 4)}, the window's ${[...painted.subarray(i & ~3, (i & ~3) + 4)]}`);
  }
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
