// The page on a phone: buttons for the platform keys beside the program's,
// each acting as its key does; a Keys help that speaks of touching; in
// landscape the buttons beside the picture, which keeps the height. And
// for every screen: status lines that go when they stop being so, and the
// state before the first run. Run by make test-web beside browser.test.mjs.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { load, open, until } from './support.mjs';

const phone = { isMobile: true, hasTouch: true };
let env;
before(async () => { env = await open(); });
after(() => env.close());

const status = (page) => page.textContent('#status');
const statusIs = (page, text) => until(page, (s) => document.getElementById('status').textContent === s, text);
// In the page: the overlay canvas's pixels that are not transparent.
function overlaid() {
  const c = document.getElementById('overlay'), d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 3; i < d.length; i += 4) n += d[i] !== 0;
  return n;
}

test('a phone held upright: Pause, Step, Slower, Faster and Overlay act as their keys; the Keys help speaks of touching', async () => {
  const page = await load(env, '', { viewport: { width: 390, height: 844 }, ...phone });
  await until(page, () => solids.frames >= 10);
  const tap = (label) => page.tap(`#touch button:text-is("${label}")`);
  await tap('Pause');
  await until(page, () => /^PAUSED frame \d+$/.test(document.getElementById('status').textContent));
  const held = await page.evaluate(() => solids.frames);
  assert.equal(await status(page), `PAUSED frame ${held}`);
  await tap('Step');
  await statusIs(page, `PAUSED frame ${held + 1}`);
  assert.equal(await page.evaluate(() => solids.frames), held + 1);
  // The rate's ladder from 70: 35 down, then 70 and 140 up.
  await tap('Slower');
  await statusIs(page, `PAUSED frame ${held + 1}  35 fps`);
  await tap('Faster');
  await tap('Faster');
  await statusIs(page, `PAUSED frame ${held + 1}  140 fps`);
  assert.equal(await page.evaluate(overlaid), 0);
  await tap('Overlay');
  await until(page, overlaid);
  await tap('Overlay');
  assert.equal(await page.evaluate(overlaid), 0);
  await tap('Pause');
  await statusIs(page, '140 fps');
  await until(page, (n) => solids.frames >= n + 10, held + 1);
  assert.equal(await page.evaluate(() => solids.keys), '', 'no key reached the program');
  // The help names the buttons, not the keys to type.
  await page.tap('#helpb');
  assert.ok(await page.isVisible('#help :text("Touch a button")'));
  assert.ok(await page.isVisible('#help :text-is("Pause")'));
  assert.equal(await page.isVisible('#help :text("Click the picture, then type")'), false);
  assert.equal(await page.isVisible('#help :text-is("Alt+Pause, Ctrl+F9")'), false);
  assert.deepEqual(page.errors, []);
  await page.context().close();
  // Without a touch screen, the help speaks of keys, and no touch buttons show.
  const desk = await load(env);
  await desk.click('#helpb');
  assert.ok(await desk.isVisible('#help :text("Click the picture, then type")'));
  assert.ok(await desk.isVisible('#help :text-is("Alt+Pause, Ctrl+F9")'));
  assert.equal(await desk.isVisible('#help :text("Touch a button")'), false);
  assert.equal(await desk.isVisible('#touch'), false);
  await desk.context().close();
});

test('a phone held sideways: the buttons beside the picture, at most a fifth of the height above or under it', async () => {
  for (const [width, height] of [[667, 375], [568, 320], [844, 390]]) {
    const page = await load(env, '', { viewport: { width, height }, ...phone });
    await until(page, () => solids.frames >= 2);
    const { picture, controls } = await page.evaluate(() => {
      const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
      return { picture: box(document.getElementById('canvas')),
               controls: [...document.querySelectorAll('#bars button, #bars select, #bars label')]
                 .filter((e) => e.getClientRects().length).map(box) };
    });
    // The rows of controls over or under the picture: the height they take from it.
    const across = controls.filter(([l, , r]) => l < picture[2] && r > picture[0]);
    const taken = across.length ? Math.max(...across.map((b) => b[3])) - Math.min(...across.map((b) => b[1])) : 0;
    const where = `${width}x${height}: picture ${picture.map(Math.round)}, ${taken} px of controls over or under it`;
    console.log(where);
    assert.ok(taken <= height / 5, where);
    assert.ok(picture[0] >= 0 && picture[1] >= 0 && picture[2] <= width && picture[3] <= height, where);
    assert.ok(picture[3] - picture[1] >= 0.8 * height, where);
    assert.ok(await page.isVisible('#touch button:text-is("Overlay")'), where);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('a status line lasts while it is so: the address copied until the run ends, a refused file until a key or a good one', async () => {
  const page = await load(env, '', { permissions: ['clipboard-read', 'clipboard-write'] });
  await until(page, () => solids.frames >= 5);
  await page.click('#share');
  await until(page, () => /^(address copied|copy the address)$/.test(document.getElementById('status').textContent));
  await page.click('#canvas');
  await page.keyboard.press('Escape');
  await until(page, () => solids.state === 'notice');
  assert.match(await status(page), /address|copy/, 'still this run at the notice');
  await page.keyboard.press('x');
  await until(page, () => solids.state === 'ended');
  assert.equal(await status(page), '');
  // A refused file's line, until the program has a key; again, until a good one loads.
  const drop = (name, text) => page.evaluate(([name, text]) => {
    const data = new DataTransfer();
    data.items.add(new File([text], name));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
  }, [name, text]);
  await page.keyboard.press('x');
  await until(page, () => solids.state === 'running');
  const bad = ['bad.obj', 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n'];
  await drop(...bad);
  await until(page, () => /^bad\.obj:\d+: /.test(document.getElementById('status').textContent));
  await page.keyboard.press('x');
  await statusIs(page, '');
  await drop(...bad);
  await until(page, () => /^bad\.obj:\d+: /.test(document.getElementById('status').textContent));
  const examples = resolve(import.meta.dirname, '../../examples');
  await drop('dodecahedron.obj', readFileSync(join(examples, 'dodecahedron.obj'), 'latin1'));
  await statusIs(page, 'loaded dodecahedron.obj');
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('before the first run the page is loading: ?solid= being fetched, no key starts a run', async () => {
  let release;
  const held = new Promise((r) => { release = r; });
  const page = await load(env, '?solid=examples/star.obj', {
    setup: (p) => p.route('**/examples/star.obj', async (route) => { await held; await route.continue(); }),
  });
  assert.equal(await page.evaluate(() => solids.state), 'loading');
  await page.keyboard.press('x');
  await page.click('#canvas');
  assert.deepEqual(await page.evaluate(() => [solids.state, solids.frames]), ['loading', 0]);
  release();
  await until(page, () => solids.state === 'running' && solids.frames >= 1);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
