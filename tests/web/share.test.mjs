// The address that replays a run (Share, solids.link(), solids --link-keys)
// opened in the browser: its frames caught up unpaced and undrawn, then the
// run goes on from the same picture as the native program's; and the
// recordings' timing: the animated PNG's every frame at 1/70 s, the GIF's
// delays across a change of rate and a pause.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { inflateSync } from 'node:zlib';
import { H, W, canvasPixels, displayShapeDifference, firstDifference, load, native, open, readGif,
         readPngFile, runNative, until } from './support.mjs';

let env, palette;
before(async () => {
  env = await open();
  palette = readPngFile(join(runNative(['--frames', '1', '--shot', '1:DIR/p.png']), 'p.png')).palette;
});
after(() => env.close());

// The native program's picture after the keys of an address: the address
// back to a key script by --keys-from-link, replayed headless to its stop.
function nativePicture(address) {
  const dir = mkdtempSync(join(tmpdir(), 'solids-share-'));
  execFileSync(native, ['--keys-from-link', address, join(dir, 'keys')]);
  return readPngFile(join(runNative(['--keys', '@' + join(dir, 'keys'), '--screenshot', 'DIR/s.png']),
                          's.png')).pixels;
}

// Opens an address (with query after it) and takes the picture the replay ends on, at frame n, as
// colour numbers: the canvas as it is right after the page puts frame n's
// picture on it, whatever comes after. Counts the pictures put on the canvas
// too, to see that the replay draws none.
async function replayed(address, n, query = '', timeout = 20000) {
  const page = await load(env, address.slice(env.base.length) + query, {
    init: { content: `{
      const put = CanvasRenderingContext2D.prototype.putImageData;
      window.puts = 0;
      CanvasRenderingContext2D.prototype.putImageData = function (...a) {
        put.apply(this, a);
        if (this.canvas.id !== 'canvas') return;
        ++window.puts;
        if (window.solids && solids.frames === ${n} && !solids.replaying && !window.ended)
          window.ended = { rgba: Array.from(this.getImageData(0, 0, 640, 350).data), puts: window.puts };
      };
    }` },
  });
  await until(page, () => window.ended !== undefined, null, timeout);
  const { rgba, puts } = await page.evaluate(() => window.ended);
  const index = new Map(palette.map((rgb, i) => [rgb, i]));
  const pixels = Uint8Array.from({ length: W * H }, (_, i) =>
    index.get(rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2]));
  return { page, pixels, puts };
}

test('Share gives the address that replays the run so far: opened, it catches up and goes on from the native picture of that frame', async () => {
  const page = await load(env);
  for (const [key, frame] of [['o', 20], ['Shift+X', 45], ['ArrowUp', 60], ['k', 61], ['k', 61], ['v', 90]]) {
    await until(page, (f) => solids.frames >= f, frame);
    await page.keyboard.press(key);
  }
  await until(page, () => solids.frames >= 120);
  await page.keyboard.press('Control+F9');  // paused: the frame stays while the address is taken
  await until(page, () => document.getElementById('status').textContent.startsWith('PAUSED'));
  const n = await page.evaluate(() => solids.frames);
  const address = await page.evaluate(() => solids.link());
  assert.match(address, new RegExp(`^${env.base.replace(/\./g, '\\.')}\\?keys=\\.[A-Za-z0-9_-]+$`));
  await page.click('#share');
  await until(page, () => !document.getElementById('link').hidden);
  assert.equal(await page.inputValue('#link'), address);
  const here = await canvasPixels(page, palette);
  assert.deepEqual(page.errors, []);

  const { page: shared, pixels, puts } = await replayed(address, n);
  assert.equal(firstDifference(pixels, here), null, 'the picture the address was taken at');
  assert.equal(firstDifference(pixels, nativePicture(address)), null, 'the native picture');
  assert.ok(puts <= 2, `${puts} pictures drawn while replaying`);
  // Then live: the next frame comes, nothing says stopped.
  await until(shared, (n) => solids.frames > n && solids.state === 'running', n);
  assert.doesNotMatch(await shared.textContent('#status'), /Stopped/);
  assert.deepEqual(shared.errors, []);
});

test('an address made by --link-keys from a 3000-frame script catches up unpaced to the native picture', async () => {
  const dir = mkdtempSync(join(tmpdir(), 'solids-share-'));
  const keys = [];
  for (let f = 20, i = 0; f < 3000; f += 20, ++i) keys.push(`${f}:${'oxyzKLMNvbqwhjat'[i % 16]}`);
  writeFileSync(join(dir, 'keys'), keys.join('\n') + '\n3000:STOP\n');
  const address = execFileSync(native, ['--link-keys', join(dir, 'keys'), env.base]).toString().trim();
  // Paced at one a second, its 3000 frames would take most of an hour.
  const { page, pixels, puts } = await replayed(address, 3000, '&fps=1');
  assert.equal(firstDifference(pixels, nativePicture(address)), null);
  assert.ok(puts <= 2, `${puts} pictures drawn while replaying`);
  assert.deepEqual(page.errors, []);
});

// The frames of an animated PNG: size, the frame count of acTL, each frame's
// rectangle and delay, and the pictures they make, each drawn over the one
// before (4-bit indexed rows without filters, as the page writes them;
// inflated here by node's zlib).
function readApng(bytes) {
  const b = Buffer.from(bytes), apng = { frames: [], pictures: [] };
  let picture = null, frame = null;
  const paint = (data) => {
    const rows = inflateSync(data), stride = 1 + Math.ceil(frame.w / 2);
    for (let y = 0; y < frame.h; ++y) {
      assert.equal(rows[y * stride], 0, 'no filter');
      for (let x = 0; x < frame.w; ++x)
        picture[(frame.y + y) * apng.width + frame.x + x] = rows[y * stride + 1 + (x >> 1)] >> (x & 1 ? 0 : 4) & 15;
    }
    apng.pictures.push(picture.slice());
  };
  for (let at = 8; at < b.length;) {
    const length = b.readUInt32BE(at), type = b.toString('latin1', at + 4, at + 8), d = b.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      [apng.width, apng.height] = [d.readUInt32BE(0), d.readUInt32BE(4)];
      picture = new Uint8Array(apng.width * apng.height);
    } else if (type === 'acTL') {
      apng.count = d.readUInt32BE(0);
    } else if (type === 'fcTL') {
      frame = { w: d.readUInt32BE(4), h: d.readUInt32BE(8), x: d.readUInt32BE(12), y: d.readUInt32BE(16),
                num: d.readUInt16BE(20), den: d.readUInt16BE(22), dispose: d[24], blend: d[25] };
      apng.frames.push(frame);
    } else if (type === 'IDAT') {
      paint(d);
    } else if (type === 'fdAT') {
      paint(d.subarray(4));
    }
    at += 12 + length;
  }
  return apng;
}

// Notes the frame, the time and the canvas at each function key.
const noteKeys = (page) => page.evaluate(() => {
  window.at = [];
  window.addEventListener('keydown', (e) => {
    if (!/^F[0-9]+$/.test(e.code)) return;
    const c = document.getElementById('canvas');
    at.push({ code: e.code, frames: solids.frames, time: performance.now(),
              rgba: Array.from(c.getContext('2d').getImageData(0, 0, 640, 350).data) });
  }, true);
});

test('Record as animated PNG: every frame at exactly 1/70 s, the last the picture on show', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 10);
  await page.selectOption('#recfmt', 'png');
  await noteKeys(page);
  await page.keyboard.press('Control+F7');
  await until(page, () => solids.frames >= at[0].frames + 70);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F7')]);
  assert.equal(download.suggestedFilename(), 'solids-001.png');
  const [from, to] = await page.evaluate(() => at.map((a) => a.frames));
  const apng = readApng(readFileSync(await download.path()));
  assert.deepEqual([apng.width, apng.height], [1280, 960]);
  assert.equal(apng.count, to - from + 1, 'the picture on show at the start, then every frame');
  assert.equal(apng.frames.length, apng.count);
  assert.ok(apng.frames.every((f) => f.num === 1 && f.den === 70 && f.dispose === 0 && f.blend === 0));
  assert.deepEqual(apng.frames[0], { ...apng.frames[0], w: 1280, h: 960, x: 0, y: 0 });
  // The last picture is the one on show at the second Ctrl+F7, the first
  // the one at the first, each at the display's shape.
  for (const [k, picture] of [[0, apng.pictures[0]], [1, apng.pictures.at(-1)]]) {
    const rgba = await page.evaluate((k) => at[k].rgba, k);
    const index = new Map(palette.map((rgb, i) => [rgb, i]));
    const shown = Uint8Array.from({ length: W * H }, (_, i) =>
      index.get(rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2]));
    assert.equal(displayShapeDifference({ width: 1280, height: 960, pixels: picture }, shown), null);
  }
  assert.deepEqual(page.errors, []);
});

test('a GIF across Ctrl+F12 and a pause: delays of 2 hundredths at least, adding up to the frames\' time, the pause left out', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 10);
  await noteKeys(page);
  await page.keyboard.press('Control+F7');
  await until(page, () => solids.frames >= at[0].frames + 35);
  await page.keyboard.press('Control+F12');  // 140 a second
  await until(page, () => solids.frames >= at[1].frames + 70);
  await page.keyboard.press('Control+F9');
  await until(page, () => /^recording\. PAUSED frame \d+/.test(document.getElementById('status').textContent));
  // A second of pause, which the recording must leave out.
  await until(page, () => performance.now() > at[2].time + 1000);
  await page.keyboard.press('Control+F9');
  await until(page, () => solids.frames >= at[3].frames + 35);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F7')]);
  const [from, faster, pause, on, to] = await page.evaluate(() => at.map((a) => a.frames));
  const [start, end] = await page.evaluate(() => [at[0].time, at[4].time]);
  assert.equal(pause, on, 'no frame ran while paused');
  const gif = readGif(readFileSync(await download.path()));
  const delays = gif.frames.map((f) => f.delay);
  assert.ok(delays.every((d) => d >= 2), `delays ${delays}`);
  const frames70 = faster - from + 1, frames140 = to - faster;
  const real = 100 * (frames70 / 70 + frames140 / 140);
  const total = delays.reduce((a, b) => a + b, 0);
  assert.ok(Math.abs(total - real) <= 0.5, `${total} hundredths (${delays}) for ${frames70} frames at 70 and ${frames140} at 140`);
  assert.ok(total < (end - start) / 10 - 80, 'the pause is left out');
  assert.deepEqual(page.errors, []);
});
