// Solids from files in the page: one chosen with the Solid button or dropped
// on the page starts a fresh run on it, which draws it as the native program
// does with --solid and --object; a file that fails the checks says the
// reader's line and leaves the run going; ?solid= from this site loads,
// another site is refused; Share carries ?solid= and says when it cannot
// carry a file; ?object= starts the run on an object as --object does.
// (Models of the other formats, sets of files and large
// files: models.test.mjs.)
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { canvasPixels, firstDifference, load, native, open, readPngFile, runNative,
         until } from './support.mjs';

const examples = resolve(import.meta.dirname, '../../examples');
const example = (name) => ({ name, text: readFileSync(join(examples, name), 'latin1') });

let env, palette;
before(async () => {
  env = await open();
  palette = readPngFile(join(runNative(['--frames', '1', '--shot', '1:DIR/p.png']), 'p.png')).palette;
});
after(() => env.close());

// A file handed to the page: chosen with the Solid button's input, or
// dropped on the page as a DataTransfer built in it.
async function hand(page, how, files) {
  if (how === 'choose') {
    await page.setInputFiles('#solidfile', files.map(({ name, text }) =>
      ({ name, mimeType: 'text/plain', buffer: Buffer.from(text, 'latin1') })));
  } else {
    await page.evaluate((files) => {
      const data = new DataTransfer();
      for (const { name, text } of files) data.items.add(new File([text], name));
      document.getElementById('screen').dispatchEvent(
        new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    }, files);
  }
}

// The native picture at the frame limit with the keys and the files as
// --solid, each written into a fresh folder and named there as the page
// names it, starting on object (from 1).
function nativePicture(keys, frames, files, object = 1) {
  const dir = mkdtempSync(join(tmpdir(), 'solids-solid-'));
  for (const { name, text } of files) writeFileSync(join(dir, name), text, 'latin1');
  const out = runNative(['--keys', keys, '--frames', String(frames), '--shot', `${frames}:DIR/s.png`,
                         ...files.flatMap(({ name }) => ['--solid', join(dir, name)]), '--object', String(object)]);
  return readPngFile(join(out, 's.png')).pixels;
}

// What the native program says of these files, as the page's status line
// says it: its lines on standard error without the program's name, and
// whether it refused them.
function nativeSays(files) {
  const dir = mkdtempSync(join(tmpdir(), 'solids-solid-'));
  for (const { name, text } of files) writeFileSync(join(dir, name), text, 'latin1');
  const run = spawnSync(native, ['--headless', '--frames', '1',
    ...files.flatMap(({ name }) => ['--solid', name])], { cwd: dir, stdio: ['ignore', 'ignore', 'pipe'] });
  return { status: run.status, lines: run.stderr.toString().trim().replace(/^solids: /gm, '') };
}

const stoppedAt = (page, frames) =>
  until(page, (n) => solids.state === 'ended' && solids.frames === n, frames);

test('a chosen or a dropped file starts a fresh run on it, after the four built-ins, and draws it as --solid does', async () => {
  const frames = 160;
  for (const { steps, keys, object } of [
    // The star, not convex: the back-face test alone shows faces that should be hidden.
    { steps: [['choose', [example('star.obj')]]], keys: '30:y 60:r', object: 5 },
    { steps: [['drop', [example('icosahedron.off')]]], keys: '9:x 40:t 80:l', object: 5 },
    // One after another, in order, and two at once: each fresh run loads
    // them all and starts on the first of the set handed over last.
    { steps: [['choose', [example('dodecahedron.obj')]], ['drop', [example('truncated-icosidodecahedron.obj')]]],
      keys: '20:z 50:a 90:o', object: 6 },
    { steps: [['drop', [example('dodecahedron.obj'), example('star.obj')]]], keys: '9:o 10:x', object: 5 },
  ]) {
    const page = await load(env, `?keys=${encodeURIComponent(keys)}&frames=${frames}`);
    const loaded = [];
    for (const [how, files] of steps) {
      await stoppedAt(page, frames);
      await hand(page, how, files);
      loaded.push(...files);
      await until(page, (n) => solids.frames < n, frames);  // the fresh run
    }
    await stoppedAt(page, frames);
    const expected = nativePicture(keys, frames, loaded, object);
    assert.equal(firstDifference(await canvasPixels(page, palette), expected), null, JSON.stringify(steps.map(([h, f]) => [h, f.map((x) => x.name)])));
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('the status line names what loaded with the reader\'s notes; a file that fails the checks says the reader\'s line and changes nothing', async () => {
  const page = await load(env);
  await until(page, () => solids.frames >= 5);
  // The star is not convex: the native program warns, and so does the page.
  const star = example('star.obj');
  const warned = nativeSays([star]);
  assert.equal(warned.status, 0);
  await hand(page, 'choose', [star]);
  await until(page, (s) => document.getElementById('status').textContent === s,
              ['loaded star.obj', ...warned.lines.split('\n').filter(Boolean).map((l) => l.replace(/^solids: /, ''))].join('; '));
  const stray = { name: 'stray.obj', text: 'v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 3 2\nf 1 2 9\n' };
  const words = { name: 'words.off', text: 'OFF\n4 4 0\n0 0 zero\n' };
  // A set with no model in it: its file read all the same, for the reader's line.
  const colours = { name: 'colours.mtl', text: 'newmtl red\nKd 1 0 0\n' };
  const bad = [
    ['choose', [stray], nativeSays([stray]).lines],
    ['drop', [words], nativeSays([words]).lines],
    ['choose', [colours], nativeSays([colours]).lines],
    // A set that fails in its second file loads none of them.
    ['choose', [example('dodecahedron.obj'), stray], nativeSays([stray]).lines],
    // More than the records take: the star and 15 cubes are 16.
    ['drop', Array.from({ length: 16 }, (_, i) => ({ ...example('dodecahedron.obj'), name: `d${i}.obj` })),
     'd15.obj: at most 16 solids are loaded'],
  ];
  for (const [how, files, line] of bad) {
    assert.match(line, /^[\w.]+\.(obj|off|mtl)(:\d+)?: [^\n]+$/, 'one line naming the file');
    const before = await page.evaluate(() => solids.frames);
    await hand(page, how, files);
    await until(page, (s) => document.getElementById('status').textContent === s, line);
    // The same run goes on: no fresh run started.
    await until(page, (n) => solids.frames > n + 10 && solids.state === 'running', before);
  }
  // What a fresh run loads is the star alone, and it starts on it: five O
  // after it come back to the star, as natively with --solid star.obj
  // --object 5, where any file of the sets refused would have been the
  // sixth object.
  await page.keyboard.press('Escape');
  await until(page, () => solids.state === 'notice');
  await page.keyboard.press('q');
  await until(page, () => solids.state === 'ended');
  await page.keyboard.press('x');
  for (let k = 0; k < 5; ++k) {
    await until(page, (n) => solids.state === 'running' && solids.frames >= n, 10 * k + 10);
    await page.keyboard.press('o');
  }
  await until(page, () => solids.frames >= 70);
  await page.keyboard.press('Escape');
  await until(page, () => solids.state === 'notice');
  const keys = await page.evaluate(() => solids.keys);
  const dir = mkdtempSync(join(tmpdir(), 'solids-solid-'));
  writeFileSync(join(dir, 'star.obj'), star.text, 'latin1');
  const shot = runNative(['--keys', keys, '--solid', join(dir, 'star.obj'), '--object', '5',
                          '--screenshot', 'DIR/end.png']);
  assert.equal(firstDifference(await canvasPixels(page, palette), readPngFile(join(shot, 'end.png')).pixels), null);
  assert.deepEqual(page.errors, []);
  await page.context().close();
});

test('?solid= loads a file of this site and Share carries it; another site is refused; Share says it cannot carry a chosen file', async () => {
  const keys = '5:o 6:o 7:o 8:o 9:x 30:v';
  const page = await load(env, `?solid=examples/dodecahedron.obj&keys=${encodeURIComponent(keys)}&frames=90`);
  await stoppedAt(page, 90);
  const dodecahedron = example('dodecahedron.obj');
  assert.equal(firstDifference(await canvasPixels(page, palette), nativePicture(keys, 90, [dodecahedron])), null);
  const address = await page.evaluate(() => solids.link());
  assert.equal(new URL(address).searchParams.get('solid'), 'examples/dodecahedron.obj');
  // A file chosen beside it: the link cannot carry that one, and says so.
  await hand(page, 'choose', [example('star.obj')]);
  await until(page, () => solids.frames < 90);
  await page.click('#share');
  await until(page, () => document.getElementById('status').textContent ===
              'the link cannot carry a solid chosen from a file or dropped');
  assert.deepEqual(page.errors, []);
  await page.context().close();
  // Refused, each with one line, and nothing runs.
  const port = new URL(env.base).port;
  for (const [solid, line] of [
    [`http://localhost:${port}/examples/dodecahedron.obj`,
     `solid: 'http://localhost:${port}/examples/dodecahedron.obj' is on another site: only this site's files load`],
    ['examples/none.obj', 'examples/none.obj: cannot be read: HTTP 404'],
  ]) {
    const refused = await load(env, '?solid=' + encodeURIComponent(solid));
    await until(refused, (s) => document.getElementById('status').textContent === s, line);
    assert.equal(await refused.evaluate(() => solids.state), 'ended');
    assert.equal(await refused.evaluate(() => solids.frames), 0);
    // A file dropped then runs, and the line about the address goes.
    await hand(refused, 'drop', [example('star.obj')]);
    await until(refused, () => solids.state === 'running' &&
                /^loaded star\.obj/.test(document.getElementById('status').textContent));
    await refused.context().close();
  }
});

test('?object= starts the run on that object as --object does, Share keeps it, and one past the solids is refused', async () => {
  const frames = 60, keys = '20:x 40:r';
  const page = await load(env, `?solid=examples/star.obj&object=5&keys=${encodeURIComponent(keys)}&frames=${frames}`);
  await stoppedAt(page, frames);
  const dir = mkdtempSync(join(tmpdir(), 'solids-solid-'));
  writeFileSync(join(dir, 'star.obj'), example('star.obj').text, 'latin1');
  const out = runNative(['--keys', keys, '--frames', String(frames), '--shot', `${frames}:DIR/s.png`,
                         '--object', '5', '--solid', join(dir, 'star.obj')]);
  assert.equal(firstDifference(await canvasPixels(page, palette), readPngFile(join(out, 's.png')).pixels), null);
  assert.equal(new URL(await page.evaluate(() => solids.link())).searchParams.get('object'), '5');
  assert.deepEqual(page.errors, []);
  await page.context().close();
  for (const [query, line] of [
    ['?solid=examples/star.obj&object=6', "object: '6' is not an object (1 to 4 the built-in solids, 5 the file loaded)"],
    ['?object=5', "object: '5' is not an object (1 to 4 the built-in solids, and no file is loaded)"],
    ['?object=two', "object: 'two' is not an object number (1 or more)"],
  ]) {
    const refused = await load(env, query);
    await until(refused, (s) => document.getElementById('status').textContent === s, line);
    assert.equal(await refused.evaluate(() => solids.frames), 0);
    await refused.context().close();
  }
});
