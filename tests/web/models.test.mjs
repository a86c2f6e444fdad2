// Models of every format in the page: a set of files chosen or dropped
// together (an OBJ with its MTL, a .gltf with its .bin) is read whole, each
// file a model names found in the set, and the fresh run starts on the first
// model, drawn as the native program draws the same files; ?solid= fetches
// what a model names beside it on the site; a file over the readers' limit
// is refused plainly before it is read; a long read says how far it is.
import assert from 'node:assert/strict';
import { mkdtempSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { canvasPixels, firstDifference, load, open, readPngFile, runNative, until } from './support.mjs';

// The cube, half its faces of a material its MTL file defines, the MTL's
// light magenta (colour 13), which the cube's own colours do not hold.
const cubeObj = `mtllib cube.mtl
v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\nv 1 1 1\nv -1 1 1
usemtl pink
f 5 6 7 8\nf 2 3 7 6\nf 4 8 7 3
usemtl none
f 1 4 3 2\nf 1 5 8 4\nf 1 2 6 5
`;
const cubeMtl = 'newmtl pink\nKd 1 0.333 1\n';
const pink = 13;

// A tetrahedron in glTF: positions and indices in one buffer, its colour the
// material's baseColorFactor (yellow, 14).
const tetraBin = (() => {
  const b = Buffer.alloc(72);
  [1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1].forEach((v, i) => b.writeFloatLE(v, 4 * i));
  [0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2].forEach((v, i) => b.writeUInt16LE(v, 48 + 2 * i));
  return b;
})();
const tetraJson = (uri) => JSON.stringify({
  asset: { version: '2.0' }, scene: 0, scenes: [{ nodes: [0] }], nodes: [{ mesh: 0 }],
  meshes: [{ primitives: [{ attributes: { POSITION: 0 }, indices: 1, material: 0 }] }],
  materials: [{ pbrMetallicRoughness: { baseColorFactor: [1, 1, 0.333, 1] } }],
  buffers: [{ byteLength: tetraBin.length, ...(uri ? { uri } : {}) }],
  bufferViews: [{ buffer: 0, byteOffset: 0, byteLength: 48 }, { buffer: 0, byteOffset: 48, byteLength: 24 }],
  accessors: [{ bufferView: 0, componentType: 5126, count: 4, type: 'VEC3', min: [-1, -1, -1], max: [1, 1, 1] },
              { bufferView: 1, componentType: 5123, count: 12, type: 'SCALAR' }],
});
function glb() {
  const pad = (b, fill) => Buffer.concat([b, Buffer.alloc((4 - b.length % 4) % 4, fill)]);
  const json = pad(Buffer.from(tetraJson(null)), 0x20), bin = pad(tetraBin, 0);
  const head = Buffer.alloc(12), chunk = (type, data) => {
    const h = Buffer.alloc(8);
    h.writeUInt32LE(data.length, 0);
    h.writeUInt32LE(type, 4);
    return Buffer.concat([h, data]);
  };
  const body = Buffer.concat([chunk(0x4E4F534A, json), chunk(0x004E4942, bin)]);
  head.write('glTF', 0, 'latin1');
  head.writeUInt32LE(2, 4);
  head.writeUInt32LE(12 + body.length, 8);
  return Buffer.concat([head, body]);
}

// The same tetrahedron as a binary PLY, each face's colour its own red
// green blue (light cyan, 11).
const tetraPly = (() => {
  const head = 'ply\nformat binary_little_endian 1.0\ncomment from a scanner\nelement vertex 4\n' +
    'property float x\nproperty float y\nproperty float z\nelement face 4\n' +
    'property list uchar int vertex_indices\nproperty uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n';
  const body = Buffer.alloc(48 + 4 * 16);
  [1, 1, 1, 1, -1, -1, -1, 1, -1, -1, -1, 1].forEach((v, i) => body.writeFloatLE(v, 4 * i));
  [[0, 1, 2], [0, 3, 1], [0, 2, 3], [1, 3, 2]].forEach((f, k) => {
    const at = 48 + 16 * k;
    body[at] = 3;
    f.forEach((v, i) => body.writeInt32LE(v, at + 1 + 4 * i));
    body.set([85, 255, 255], at + 13);
  });
  return Buffer.concat([Buffer.from(head, 'latin1'), body]);
})();

// A binary STL of a cube whose faces are n x n squares of two triangles
// each (12 n^2 triangles, every vertex repeated), its header beginning with
// "solid" as many exporters write it.
function cubeStl(n) {
  const triangles = [];
  for (let axis = 0; axis < 3; ++axis)
    for (const side of [-1, 1])
      for (let i = 0; i < n; ++i)
        for (let j = 0; j < n; ++j) {
          const at = (u, v) => {
            const p = [0, 0, 0];
            p[axis] = side;
            p[(axis + 1) % 3] = -1 + 2 * u / n;
            p[(axis + 2) % 3] = -1 + 2 * v / n;
            return p;
          };
          const a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
          triangles.push(side > 0 ? [a, b, c] : [a, c, b], side > 0 ? [a, c, d] : [a, d, c]);
        }
  const b = Buffer.alloc(84 + 50 * triangles.length);
  b.write('solid cube, binary', 0, 'latin1');
  b.writeUInt32LE(triangles.length, 80);
  triangles.forEach((t, k) => t.flat().forEach((v, i) => b.writeFloatLE(v, 84 + 50 * k + 12 + 4 * i)));
  return b;
}

const files = {
  obj: [['cube.mtl', cubeMtl], ['cube.obj', cubeObj]],  // the MTL first: content decides
  stl: [['cube.stl', cubeStl(4)]],  // 192 triangles
  gltf: [['tetra.gltf', tetraJson('tetra.bin')], ['tetra.bin', tetraBin]],
  glb: [['tetra.glb', glb()]],
  ply: [['tetra.ply', tetraPly]],
};

let env, palette;
before(async () => {
  const served = new Map();
  for (const set of Object.values(files))
    for (const [name, bytes] of set) served.set('/models/' + name, Buffer.from(bytes));
  env = await open(served);
  palette = readPngFile(join(runNative(['--frames', '1', '--shot', '1:DIR/p.png']), 'p.png')).palette;
});
after(() => env.close());

// The files in a fresh folder, and the native picture at the frame limit
// with the model among them loaded (--solid) and shown first (--object 5).
function nativePicture(keys, frames, set, model) {
  const dir = mkdtempSync(join(tmpdir(), 'solids-models-'));
  for (const [name, bytes] of set) writeFileSync(join(dir, name), bytes);
  const out = runNative(['--keys', keys, '--frames', String(frames), '--shot', `${frames}:DIR/s.png`,
                         '--solid', join(dir, model), '--object', '5']);
  return readPngFile(join(out, 's.png')).pixels;
}
const count = (pixels, colour) => pixels.reduce((n, c) => n + (c === colour), 0);

async function hand(page, how, set) {
  const list = set.map(([name, bytes]) => ({ name, data: Buffer.from(bytes).toString('base64') }));
  if (how === 'choose') {
    await page.setInputFiles('#solidfile', list.map(({ name, data }) =>
      ({ name, mimeType: 'application/octet-stream', buffer: Buffer.from(data, 'base64') })));
  } else {
    await page.evaluate((list) => {
      const data = new DataTransfer();
      for (const { name, data: b64 } of list)
        data.items.add(new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name));
      document.getElementById('screen').dispatchEvent(
        new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: data }));
    }, list);
  }
}

const stoppedAt = (page, frames) =>
  until(page, (n) => solids.state === 'ended' && solids.frames === n, frames);
const keys = '10:y 40:x';
const frames = 70;

test('a set chosen or dropped (OBJ with its MTL, .gltf with its .bin, .glb, binary STL and PLY) starts on its model, drawn as natively', async () => {
  for (const [kind, how, model, colour] of [
    ['obj', 'drop', 'cube.obj', pink],
    ['stl', 'choose', 'cube.stl', null],
    ['gltf', 'choose', 'tetra.gltf', 14],
    ['glb', 'drop', 'tetra.glb', 14],
    ['ply', 'drop', 'tetra.ply', 11],
  ]) {
    const set = files[kind];
    const page = await load(env, `?keys=${encodeURIComponent(keys)}&frames=${frames}`);
    await stoppedAt(page, frames);
    await hand(page, how, set);
    await until(page, (n) => solids.frames < n, frames);  // the fresh run
    await stoppedAt(page, frames);
    const pixels = await canvasPixels(page, palette);
    assert.equal(firstDifference(pixels, nativePicture(keys, frames, set, model)), null, kind);
    assert.match(await page.textContent('#status'), new RegExp(`loaded ${model.replace('.', '\\.')}`));
    // The file's own colour shows, where the model without it has none of it.
    if (colour !== null) assert.ok(count(pixels, colour) > 2000, `${kind}: ${count(pixels, colour)} pixels of ${colour}`);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
  // Without its MTL file the cube has none of the MTL's colour: it came from there.
  assert.equal(count(nativePicture(keys, frames, [files.obj[1]], 'cube.obj'), pink), 0);
});

test('?solid= fetches what the model names beside it, and ?object= starts on it by its file name', async () => {
  for (const [kind, model, colour] of [['obj', 'cube.obj', pink], ['gltf', 'tetra.gltf', 14]]) {
    const page = await load(env, `?solid=models/${model}&object=${model}&keys=${encodeURIComponent(keys)}&frames=${frames}`);
    await stoppedAt(page, frames);
    const pixels = await canvasPixels(page, palette);
    assert.equal(firstDifference(pixels, nativePicture(keys, frames, files[kind], model)), null, kind);
    assert.ok(count(pixels, colour) > 2000, kind);
    assert.deepEqual(page.errors, []);
    await page.context().close();
  }
});

test('a file over the readers\' limit is refused before it is read; a large one says how far its read is', async () => {
  const page = await load(env);
  const fetched = [];
  page.on('request', (r) => fetched.push(new URL(r.url()).pathname));
  await until(page, () => solids.frames >= 5);
  // Over 256 MB: a sparse file, which the page never reads.
  const dir = mkdtempSync(join(tmpdir(), 'solids-models-'));
  const big = join(dir, 'huge.stl');
  writeFileSync(big, '');
  truncateSync(big, 256 * 1024 * 1024 + 1);
  await page.setInputFiles('#solidfile', big);
  await until(page, () => document.getElementById('status').textContent ===
              'huge.stl: over 256 MB: a model\'s file is 256 MB at most');
  assert.equal(await page.evaluate(() => solids.state), 'running');
  assert.ok(!fetched.includes('/reader.js'), 'the reader was not started');
  // 100,000 triangles (4.8 MB): every line the status shows on the way, kept.
  await page.evaluate(() => {
    window.said = [];
    new MutationObserver(() => said.push(document.getElementById('status').textContent))
      .observe(document.getElementById('status'), { childList: true, characterData: true, subtree: true });
  });
  const stl = cubeStl(92);  // 101,568 triangles
  await hand(page, 'choose', [['large.stl', stl]]);
  await until(page, () => /^loaded large\.stl/.test(document.getElementById('status').textContent), null, 60000);
  const said = await page.evaluate(() => said);
  assert.ok(said.includes('reading large.stl (4.8 MB)…'), said.join(' | '));
  assert.deepEqual(page.errors, []);
  await page.context().close();
});
