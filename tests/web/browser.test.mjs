// The web page in a real browser (Debian's chromium, playwright-core), served
// from 127.0.0.1: the same pictures as the native program, keys as on the PC,
// the notice, the end and a fresh run, the screenshot and recording files,
// fullscreen, address options, the phone's screen and the page's size.
// Run by make test-web; the paced rate is measured apart (rate.test.mjs).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { gzipSync } from 'node:zlib';
import { H, W, canvasPixels, displayShapeDifference, firstDifference, load, open, readGif, readPng,
         readPngFile, runNative, site, until } from './support.mjs';

let env, palette;
before(async () => {
  env = await open();
  palette = readPngFile(join(runNative(['--frames', '1', '--shot', '1:DIR/p.png']), 'p.png')).palette;
});
after(() => env.close());

const stoppedAt = (page, frames) =>
  until(page, (n) => solids.state === 'ended' && solids.frames === n, frames);
const stoppedText = (n) => `Stopped at frame ${n}: press a key or click the picture to run it again.`;

test('a still frame equals the native screenshot, the page says it stopped, and a click or a key starts a fresh run that does again', async () => {
  // Keys that reach far: an object change, a slide of the models in place
  // (A), the outline look, nearer, and a cursor key's two codes.
  const script = '2:a 30:o 31:a 60:r 90:l 91:l 100:UP 101:x 120:#0/141 121:m';
  const frames = 150;
  const page = await load(env, `?keys=${encodeURIComponent(script)}&frames=${frames}`);
  await stoppedAt(page, frames);
  const dir = runNative(['--keys', script, '--frames', String(frames), '--shot', `${frames}:DIR/s.png`]);
  const expected = readPngFile(join(dir, 's.png')).pixels;
  assert.equal(firstDifference(await canvasPixels(page, palette), expected), null);
  assert.equal(await page.textContent('#status'), stoppedText(frames));
  // Another run, every piece of state reset (A changed the models in place),
  // by a click and by a key, as the status line says.
  for (const again of [() => page.locator('#canvas').click(), () => page.keyboard.press('x')]) {
    await again();
    await until(page, () => solids.state === 'running' || solids.frames < 150);
    await stoppedAt(page, frames);
    assert.equal(firstDifference(await canvasPixels(page, palette), expected), null);
    assert.equal(await page.textContent('#status'), stoppedText(frames));
  }
  assert.deepEqual(page.errors, []);
});

test('O, R and ESC act as on the PC; the notice waits for a key without running frames; the end; a fresh run', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 20);
  for (const key of ['o', 'r']) {
    const at = await page.evaluate(() => solids.frames);
    await page.keyboard.press(key);
    await until(page, (n) => solids.frames >= n + 30, at);
  }
  await page.keyboard.press('Escape');
  await until(page, () => solids.state === 'notice');
  // The keys reached the program at the frames the page reports: the same
  // script, run natively, ends on the same picture with the notice over it.
  const keys = await page.evaluate(() => solids.keys);
  assert.match(keys, /^\d+:o\n\d+:r\n\d+:ESC\n$/);
  const dir = runNative(['--keys', keys, '--screenshot', 'DIR/end.png']);
  const shown = await canvasPixels(page, palette);
  assert.equal(firstDifference(shown, readPngFile(join(dir, 'end.png')).pixels), null);
  assert.equal(shown[240 * W + 410], palette.indexOf(0xAA0000), 'the red title bar');
  const frames = await page.evaluate(() => solids.frames);
  await page.waitForTimeout(300);  // a span in which frames would run, were they running
  assert.equal(await page.evaluate(() => solids.frames), frames);
  assert.equal(await page.evaluate(() => solids.state), 'notice');
  // A further key ends the program: the picture goes, a text screen says so.
  await page.keyboard.press('q');
  await until(page, () => solids.state === 'ended');
  const [grey, red, lit] = await page.evaluate(() => {
    const d = document.getElementById('canvas').getContext('2d').getImageData(0, 0, 640, 350).data;
    let grey = 0, red = 0, lit = 0;
    for (let i = 0; i < d.length; i += 4) {
      grey += d[i] > 100 && d[i] === d[i + 1] && d[i] === d[i + 2];
      red += d[i] > 150 && d[i + 1] < 50;
      lit += d[i] + d[i + 1] + d[i + 2] > 0;
    }
    return [grey, red, lit];
  });
  assert.ok(grey > 200, 'grey text on the screen');
  assert.ok(lit < 640 * 350 / 10, 'a text screen, mostly black');
  assert.equal(red, 0, 'no trace of the notice');
  // Another key: a fresh run from frame 1, no keys kept from the last.
  await page.keyboard.press('x');
  await until(page, () => solids.state === 'running' && solids.frames >= 1);
  assert.ok((await page.evaluate(() => solids.frames)) < 60);
  assert.doesNotMatch(await page.evaluate(() => solids.keys), /ESC/);
  assert.deepEqual(page.errors, []);
});

test('Ctrl+F5 downloads a 16-colour indexed PNG at the display\'s shape: 2 x 640 by 2 x 480 at 4:3, 2 x 350 square', async () => {
  for (const [query, width, height] of [['', 1280, 960], ['&aspect=square', 1280, 700],
                                        ['&upscale=1', 640, 480], ['&upscale=3&aspect=square', 1920, 1050]]) {
    const page = await load(env, '?keys=10:r%2020:o&frames=80' + query);
    await stoppedAt(page, 80);
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F5')]);
    assert.equal(download.suggestedFilename(), 'solids-001.png');
    assert.equal(await page.textContent('#status'), 'saved solids-001.png. ' + stoppedText(80));
    const png = readPng(readFileSync(await download.path()));
    assert.deepEqual([png.width, png.height, png.depth, png.colourType], [width, height, 4, 3]);
    assert.deepEqual(png.palette, palette);
    assert.deepEqual(png.phys, [1, 1, 0], 'square pixels');
    assert.deepEqual(png.chunks, ['IHDR', 'PLTE', 'pHYs', 'IDAT', 'IEND']);
    // Every pixel is the page pixel under it: column x / N, row floor((y + 1/2) * 350 / H).
    const native = readPngFile(join(runNative(['--keys', '10:r 20:o', '--frames', '80',
      '--shot', '80:DIR/n.png']), 'n.png'));
    assert.equal(firstDifference(await canvasPixels(page, palette), native.pixels), null);
    assert.equal(displayShapeDifference(png, native.pixels), null, query);
    // The button does the same.
    const [again] = await Promise.all([page.waitForEvent('download'), page.click('#shot')]);
    assert.equal(again.suggestedFilename(), 'solids-002.png');
    assert.deepEqual(page.errors, []);
  }
});

test('Ctrl+F7 records an animated GIF with the exact palette, at the display\'s shape, delays of 2 hundredths at least adding up to the real time', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 10);
  // The frame on show at each Ctrl+F7.
  await page.evaluate(() => {
    window.toggledAt = [];
    window.addEventListener('keydown', (e) => { if (e.code === 'F7') toggledAt.push(solids.frames); }, true);
  });
  await page.keyboard.press('Control+F7');
  await until(page, () => document.title.startsWith('REC'));
  await until(page, () => solids.frames >= toggledAt[0] + 140);
  const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F7')]);
  const [from, to] = await page.evaluate(() => toggledAt);
  assert.equal(download.suggestedFilename(), 'solids-001.gif');
  const gif = readGif(readFileSync(await download.path()));
  assert.deepEqual([gif.width, gif.height], [1280, 960]);
  assert.deepEqual(gif.palette, palette);
  assert.equal(gif.loop, 'NETSCAPE2.0');
  assert.deepEqual([gif.frames[0].left, gif.frames[0].top, gif.frames[0].w, gif.frames[0].h], [0, 0, 1280, 960]);
  // Every frame changes the picture (the banner moves). The frames from the
  // one on show at the first Ctrl+F7 to the one before the second, each
  // 1/70 s: 100 (to - from + 1) / 70 hundredths in all, rounded; none under
  // 2, and none longer than the 3 that 1/70 s frames leave between kept ones,
  // but the last, which may take over the one before it.
  const delays = gif.frames.map((f) => f.delay);
  assert.ok(delays.every((d, i) => d >= 2 && (d <= 3 || (i === delays.length - 1 && d <= 4))), `delays ${delays}`);
  const total = delays.reduce((a, b) => a + b, 0);
  assert.ok(Math.abs(total - 100 * (to - from + 1) / 70) <= 0.5, `${total} hundredths for ${to - from + 1} frames`);
  for (const f of gif.frames) {
    assert.equal(f.dispose, 1);
    assert.ok(f.left + f.w <= 1280 && f.top + f.h <= 960 && f.w > 0 && f.h > 0);
  }
  assert.ok(gif.frames.slice(1).some((f) => f.w < 1280 || f.h < 960), 'only the changed rectangle');
  assert.deepEqual(page.errors, []);
});

test('keys the program uses never reach the browser; Alt+Enter and the button ask for fullscreen', async () => {
  const page = await load(env, '', {
    init: () => {
      window.fullscreenCalls = 0;
      Element.prototype.requestFullscreen = function () { ++window.fullscreenCalls; return Promise.resolve(); };
    },
  });
  await until(page, () => solids.frames >= 5);
  // Listening after the page's own listener: what it leaves to the browser.
  await page.evaluate(() => {
    window.leftToBrowser = [];
    window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) window.leftToBrowser.push(e.code); });
  });
  for (const key of ['ArrowDown', 'ArrowUp', 'Space', 'Slash', 'Tab', 'F5', 'PageDown', 'Backspace', "'", 'Control+c'])
    await page.keyboard.press(key);
  await page.keyboard.press('Shift');
  // Reload and the address bar, Shift or not, are the browser's (the tab and
  // window keys too, which the browser never lets a page have).
  for (const key of ['Control+r', 'Control+Shift+R', 'Control+l', 'Control+Shift+L']) await page.keyboard.press(key);
  assert.deepEqual(await page.evaluate(() => window.leftToBrowser),
                   ['ControlLeft', 'ShiftLeft', 'ControlLeft', 'KeyR', 'ControlLeft', 'ShiftLeft', 'KeyR',
                    'ControlLeft', 'KeyL', 'ControlLeft', 'ShiftLeft', 'KeyL']);
  assert.equal(await page.evaluate(() => window.scrollY), 0);
  await page.keyboard.press('Alt+Enter');
  assert.equal(await page.evaluate(() => window.fullscreenCalls), 1);
  await page.click('#full');
  assert.equal(await page.evaluate(() => window.fullscreenCalls), 2);
  // The keys went to the program, the platform key did not.
  const keys = await page.evaluate(() => solids.keys);
  assert.match(keys, /:DOWN\n.*:UP\n.*:SPACE\n.*:\/\n.*:TAB\n.*:F5\n.*:PGDN\n.*:BACKSPACE\n.*:'\n.*:CTRL-C\n$/s);
  // A key held repeats on the PC's rhythm: after 500 ms, then 30 a second.
  const heldFrom = await page.evaluate(() => performance.now());
  await page.keyboard.down('m');
  await until(page, (t) => performance.now() - t >= 1000, heldFrom);
  await page.keyboard.up('m');
  const heldMs = await page.evaluate((t) => performance.now() - t, heldFrom);
  await page.waitForTimeout(200);
  const ms = (await page.evaluate(() => solids.keys)).match(/:m\n/g).length;
  const expected = 2 + Math.floor((heldMs - 500) * 30 / 1000);
  assert.ok(Math.abs(ms - expected) <= 3, `${ms} m's in ${heldMs} ms, ${expected} expected`);
  assert.deepEqual(page.errors, []);
});

test('address options: a bad key script or value shows its error on the page', async () => {
  for (const [query, message] of [['?keys=5:NOPE', /keys: .*NOPE/], ['?frames=-1', /frames: '-1'/],
                                  ['?fps=2000', /fps: '2000'/], ['?aspect=wide', /aspect: 'wide'/]]) {
    const page = await load(env, query);
    await until(page, () => solids.state === 'ended');
    assert.match(await page.textContent('#status'), message);
    assert.equal(await page.evaluate(() => solids.frames), 0);
    assert.deepEqual(page.errors, []);
  }
});

test('the picture: 4:3 at a whole multiple of 350 rows, square pixels as a choice, a phone in landscape', async () => {
  const box = (page) => page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return [r.left, r.top, r.width, r.height, innerWidth, innerHeight,
            getComputedStyle(document.getElementById('canvas')).imageRendering];
  });
  let page = await load(env);
  let [, , w, h, , , rendering] = await box(page);
  assert.deepEqual([Math.round(w), h, rendering], [933, 700, 'pixelated']);
  // The picture is placed again once the layout has settled: waited for.
  const sized = (size) => until(page, ([sw, sh]) => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return r.width === sw && r.height === sh;
  }, size).catch(() => {});
  await page.check('#square');
  await sized([1280, 700]);
  [, , w, h] = await box(page);
  assert.deepEqual([w, h], [1280, 700]);
  page = await load(env, '?aspect=square', { viewport: { width: 1400, height: 800 } });
  await sized([1280, 700]);
  [, , w, h] = await box(page);
  assert.deepEqual([w, h], [1280, 700]);
  // A phone held sideways: the whole picture and the on-screen keys fit.
  page = await load(env, '', { viewport: { width: 844, height: 390 }, isMobile: true, hasTouch: true });
  await until(page, () => solids.frames >= 5);
  let left, top, vw, vh;
  [left, top, w, h, vw, vh] = await box(page);
  assert.ok(left >= 0 && top >= 0 && left + w <= vw && top + h <= vh && h > 200, `${[left, top, w, h]}`);
  assert.ok(Math.abs(w / h - 4 / 3) < 0.01);
  assert.ok(await page.isVisible('#touch button:text("ESC")'));
  // The Keys help lies over the picture alone: its keys under it still take
  // a tap, which reaches no program while it is open; ESC closes it.
  await page.tap('#helpb');
  await page.tap('#touch button:text("O")');
  await page.tap('#touch button:text("ESC")');
  assert.equal(await page.isVisible('#help'), false);
  assert.equal(await page.evaluate(() => solids.keys), '');
  assert.equal(await page.evaluate(() => solids.state), 'running');
  await page.tap('#touch button:text("O")');
  await until(page, () => solids.keys.includes(':o'));
  await page.tap('#touch button:text("ESC")');
  await until(page, () => solids.state === 'notice');
  assert.deepEqual(page.errors, []);
});

// The picture's box in screen pixels, the viewport's and the area above the
// rows of buttons, each [left, top, width, height].
const boxes = (page) => page.evaluate(() => {
  const dpr = devicePixelRatio, px = (r) => [r.left, r.top, r.width, r.height].map((v) => v * dpr);
  return { picture: px(document.getElementById('canvas').getBoundingClientRect()),
           area: px(document.getElementById('screen').getBoundingClientRect()),
           viewport: [0, 0, innerWidth * dpr, innerHeight * dpr] };
});
const inside = ([l, t, w, h], [L, T, W, H]) => l >= L - 0.01 && t >= T - 0.01 && l + w <= L + W + 0.01 && t + h <= T + H + 0.01;

test('the picture fits the settled layout from the first frame: the smallest 4:3 size is 640x480, a phone gets what fits', async () => {
  const phone = { isMobile: true, hasTouch: true };
  // Sizes in screen pixels: a whole multiple of 350 rows (933x700,
  // 1400x1050) where it fits, else 640x480 at 4:3, else the largest that
  // fits (`fills`: as wide as the viewport).
  for (const [label, query, options, size] of [
    ['a phone held upright', '', { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, ...phone }, [933, 700]],
    ['a small phone at pixel ratio 1', '', { viewport: { width: 320, height: 568 }, ...phone }, 'fills'],
    ['a 1024x600 screen', '', { viewport: { width: 1024, height: 600 } }, [640, 480]],
    ['a 1024x600 screen, square pixels', '?aspect=square', { viewport: { width: 1024, height: 600 } }, [640, 350]],
    ['a 1024x600 screen at pixel ratio 2', '', { viewport: { width: 1024, height: 600 }, deviceScaleFactor: 2 }, [1400, 1050]],
  ]) {
    const page = await load(env, query, options);
    await until(page, () => solids.frames >= 1);
    const { picture, area, viewport } = await boxes(page);
    const where = `${label}: picture ${picture.map(Math.round)} in ${area.map(Math.round)}`;
    assert.ok(inside(picture, area) && inside(area, viewport), where);
    if (size === 'fills') {
      assert.ok(Math.abs(picture[2] - viewport[2]) < 0.5 && Math.abs(picture[2] / picture[3] - 4 / 3) < 0.01, where);
    } else {
      assert.deepEqual(picture.slice(2).map(Math.round), size, where);
      // At whole screen pixels, so that each row and column falls as the rule says.
      picture.slice(0, 2).forEach((v) => assert.ok(Math.abs(v - Math.round(v)) < 0.02, where));
    }
    // A phone turned sideways: the picture follows the new layout, beside
    // the buttons, and keeps the height: 1050 rows of 1170.
    if (label === 'a phone held upright') {
      await page.setViewportSize({ width: 844, height: 390 });
      await until(page, () => Math.round(document.getElementById('canvas').getBoundingClientRect().height * 3) === 1050)
        .catch(() => {});
      const turned = await boxes(page);
      assert.ok(inside(turned.picture, turned.area) && Math.round(turned.picture[3]) === 1050, `${turned.picture}`);
    }
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('at 640x480 every page column is a screen column and page row floor((y + 1/2) * 350 / 480) is row y', async () => {
  const page = await load(env, '?keys=5:r%2020:o&frames=60', { viewport: { width: 1024, height: 600 } });
  await stoppedAt(page, 60);
  const shown = await canvasPixels(page, palette);
  const { picture } = await boxes(page);
  const [x, y] = picture;
  const screen = readPng(await page.screenshot({ clip: { x, y, width: 640, height: 480 } }));
  assert.deepEqual([screen.width, screen.height], [640, 480]);
  for (let row = 0; row < 480; ++row) {
    const from = Math.floor((row + 0.5) * H / 480);
    for (let col = 0; col < W; ++col) {
      const want = palette[shown[from * W + col]], got = screen.pixels[row * W + col];
      if (got !== want) assert.fail(`screen ${col},${row}: #${got.toString(16)}, page ${col},${from}: #${want.toString(16)}`);
    }
  }
  await page.context().close();
});

test('while the Keys help is open no key reaches the program; ESC closes it and the run goes on', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 10);
  const keysBefore = await page.evaluate(() => solids.keys);
  await page.click('#helpb');
  assert.ok(await page.isVisible('#help'));
  for (const key of ['o', 'F5', 'Space', 'Escape']) await page.keyboard.press(key);
  assert.equal(await page.isVisible('#help'), false, 'ESC closed the help');
  // The page's own keys still act: a pause and on again.
  await page.click('#helpb');
  await page.keyboard.press('Control+F9');
  await until(page, () => /^PAUSED/.test(document.getElementById('status').textContent));
  await page.keyboard.press('Control+F9');
  await page.keyboard.press('Escape');
  const at = await page.evaluate(() => solids.frames);
  await until(page, (n) => solids.frames >= n + 30, at);
  assert.equal(await page.evaluate(() => solids.state), 'running', 'no notice');
  assert.equal(await page.evaluate(() => solids.keys), keysBefore, 'no key reached the program');
  assert.equal(await page.isVisible('#help'), false);
  // Closed, ESC is the program's again.
  await page.keyboard.press('Escape');
  await until(page, () => solids.state === 'notice');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

// What the browser fetches while a page opens (query: its address options)
// until its run has shown ten frames: each file's path and its size gzipped
// as a server would send it.
async function fetchedGzipped(query) {
  const context = await env.browser.newContext();
  const page = await context.newPage(), bodies = [];
  page.on('response', (r) => bodies.push(r.body().then((b) => [new URL(r.url()).pathname, b])));
  await page.goto(env.base + query);
  await until(page, () => window.solids?.frames >= 10);
  const sizes = (await Promise.all(bodies)).map(([f, b]) => [f, gzipSync(b, { level: 9 }).length]);
  await context.close();
  return sizes;
}
const bytes = (sizes) => sizes.reduce((sum, [, n]) => sum + n, 0);
const listed = (sizes) => sizes.map(([f, n]) => `${f} ${n}`).join(', ');

// The page as it opens: the models' reader is not among what it fetches
// (the page starts it only when a model is loaded). And what loading a model
// adds: the reader's files, beside the model's own.
test('the page as it opens fetches at most 80 KB gzipped, and not the models\' reader; a model adds the reader', async () => {
  const opening = await fetchedGzipped('');
  const total = bytes(opening);
  console.log(`page size gzipped: ${total} bytes (${listed(opening)})`);
  assert.deepEqual(opening.map(([f]) => f).sort(), ['/', '/page.js', '/solids.js', '/solids.wasm']);
  assert.ok(total <= 80 * 1024, `${total} bytes`);
  const model = '/examples/dodecahedron.obj';
  const loaded = await fetchedGzipped('?solid=' + model.slice(1));
  const added = loaded.filter(([f]) => !opening.some(([o]) => o === f) && f !== model);
  console.log(`a model adds gzipped: ${bytes(added)} bytes (${listed(added)}), and the model's ` +
              `${loaded.find(([f]) => f === model)?.[1]}`);
  for (const f of ['/models.js', '/reader.js', '/reader.wasm'])
    assert.ok(added.some(([a]) => a === f), `${f} fetched once a model loads`);
  assert.equal(loaded.length, opening.length + added.length + 1, 'nothing fetched twice');
});
