// The page's pacing in a real browser: 70 frames a second whatever the
// screen's rate, a small share of each frame's 14 ms in script, ?fps=N
// obeyed, and after a stall a fresh start rather than a race to catch up.
// Timing: run it alone, on an otherwise idle browser (make test-web runs it
// after everything else, by itself).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { load, open, until } from './support.mjs';

let env;
before(async () => { env = await open(); });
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
