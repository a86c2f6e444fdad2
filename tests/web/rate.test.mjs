// The page's pacing in a real browser: 70 frames a second whatever the
// screen's rate, a small share of each frame's 14 ms in script, ?fps=N
// obeyed, after a stall a fresh start rather than a race to catch up,
// Ctrl+F11 and Ctrl+F12 stepping the rate through the ladder, the
// script's time a frame measured unpaced as well, and the 10,000-face torus
// filled, in depth order, still at 70.
// Timing: run it alone, on an otherwise idle browser (make test-web runs it
// after everything else, by itself).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { load, open, until } from './support.mjs';

// A torus of 100 x 50 quadrilaterals about z, each split in two triangles
// wound outward: 10,000 faces, not convex, so drawn far to near.
const torusObj = (() => {
  const rings = 100, segments = 50, lines = [];
  for (let i = 0; i < rings; ++i)
    for (let j = 0; j < segments; ++j) {
      const u = 2 * Math.PI * i / rings, v = 2 * Math.PI * j / segments;
      const r = 0.7 + 0.3 * Math.cos(v);
      lines.push(`v ${(r * Math.cos(u)).toFixed(6)} ${(r * Math.sin(u)).toFixed(6)} ${(0.3 * Math.sin(v)).toFixed(6)}`);
    }
  const at = (i, j) => (i % rings) * segments + (j % segments) + 1;
  for (let i = 0; i < rings; ++i)
    for (let j = 0; j < segments; ++j) {
      lines.push(`f ${at(i, j)} ${at(i + 1, j)} ${at(i + 1, j + 1)}`);
      lines.push(`f ${at(i, j)} ${at(i + 1, j + 1)} ${at(i, j + 1)}`);
    }
  return lines.join('\n') + '\n';
})();

let env;
before(async () => { env = await open(new Map([['/models/torus.obj', torusObj]])); });
after(() => env.close());

// Frames a second over a few seconds, by the page's own clock.
async function rate(page, seconds) {
  const [t0, f0] = await page.evaluate(() => [performance.now(), solids.frames]);
  await page.waitForTimeout(seconds * 1000);
  const [t1, f1] = await page.evaluate(() => [performance.now(), solids.frames]);
  return (f1 - f0) / ((t1 - t0) / 1000);
}

test('a paced run shows 70 ± 3 frames a second, each a small share of its 14 ms in script', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 30);
  const fps = await rate(page, 4);
  const ms = await page.evaluate(() => solids.frameMs);
  console.log(`paced rate ${fps.toFixed(2)} frames a second, ${ms.toFixed(3)} ms of script a frame`);
  assert.ok(Math.abs(fps - 70) <= 3, `${fps} frames a second`);
  assert.ok(ms < 14.3 / 5, `${ms} ms of script a frame`);
});

test('unpaced, by ?fps=0 or by Ctrl+F12 up the ladder, the time in script a frame is measured too', async () => {
  // From 280 a second one Ctrl+F12 is unpaced; the few paced frames before
  // it must not carry the unpaced callbacks' time.
  for (const [query, keys] of [['?fps=0', []], ['?fps=280', ['Control+F12']]]) {
    const page = await load(env, query);
    await until(page, () => solids.frames >= 5);
    for (const key of keys) await page.keyboard.press(key);
    if (keys.length) await until(page, () => document.getElementById('status').textContent === 'unpaced');
    const from = await page.evaluate(() => solids.frames);
    await until(page, (n) => solids.frames >= n + 2000, from);
    const ms = await page.evaluate(() => solids.frameMs);
    console.log(`${query} ${keys.join(' ')}: ${ms.toFixed(3)} ms of script a frame unpaced`);
    assert.ok(ms > 0 && ms < 14.3 / 5, `${query} ${keys}: ${ms} ms of script a frame`);
    await page.context().close();
  }
});

test('?fps=N sets the rate', async () => {
  const page = await load(env, '?fps=35');
  await until(page, () => solids.frames >= 10);
  const fps = await rate(page, 3);
  assert.ok(Math.abs(fps - 35) <= 2, `${fps} frames a second`);
});

test('after a stall the frames start afresh instead of racing to catch up', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 30);
  // A second in which no callback runs, as in a hidden tab.
  const before = await page.evaluate(() => {
    const n = solids.frames, t = performance.now();
    while (performance.now() - t < 1000);
    return n;
  });
  // Two callbacks later: one frame for the first, one or two for the second.
  const afterTwo = await page.evaluate(() => new Promise((done) =>
    requestAnimationFrame(() => requestAnimationFrame(() => done(solids.frames)))));
  assert.ok(afterTwo - before <= 4, `${afterTwo - before} frames right after a stall of 70 frames' time`);
  assert.ok(Math.abs(await rate(page, 2) - 70) <= 4);
});

test('Ctrl+F12 from 70 doubles the rate, Ctrl+F11 takes it back; the status line names it', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 30);
  const status = () => page.evaluate(() => document.getElementById('status').textContent);
  await page.keyboard.press('Control+F12');
  await until(page, () => document.getElementById('status').textContent === '140 fps');
  // Twice the 70 a second measured above, within 10 %.
  const faster = await rate(page, 3);
  console.log(`Ctrl+F12: ${faster.toFixed(2)} frames a second`);
  assert.ok(Math.abs(faster - 140) <= 14, `${faster} frames a second`);
  await page.keyboard.press('Control+F11');
  await until(page, () => document.getElementById('status').textContent === '70 fps');
  assert.ok(Math.abs(await rate(page, 2) - 70) <= 4);
  // Down the ladder to its foot, where it stays.
  for (const rung of ['35 fps', '10 fps', '5 fps', '1 fps', '1 fps']) {
    await page.keyboard.press('Control+F11');
    assert.equal(await status(), rung);
  }
  assert.deepEqual(page.errors, []);
});

test('with the 10,000-face torus on show, filled, the page keeps at least 60 of its 70 frames a second', async () => {
  // The run starts only once the model is in (?object=5 is refused without
  // it), and the status line names it.
  const page = await load(env, '?solid=models/torus.obj&object=5');
  await until(page, () => solids.state === 'running' && solids.frames >= 30, undefined, 30000);
  assert.match(await page.textContent('#status'), /^loaded models\/torus\.obj/);
  const fps = await rate(page, 2);
  const ms = await page.evaluate(() => solids.frameMs);
  console.log(`the 10,000-face torus: ${fps.toFixed(2)} frames a second, ${ms.toFixed(3)} ms of script a frame`);
  assert.ok(fps >= 60, `${fps} frames a second`);
  assert.deepEqual(page.errors, []);
});
