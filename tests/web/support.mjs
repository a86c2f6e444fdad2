// Shared by the browser tests: the site served from 127.0.0.1, Debian's
// chromium driven by playwright-core, the native program for the pictures
// to compare with, and a reader of the PNG files both write.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { inflateSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { serve } from './serve.mjs';

const root = resolve(import.meta.dirname, '../..');
export const site = resolve(process.env.SOLIDS_SITE || join(root, 'build-web/site'));
export const native = resolve(process.env.SOLIDS_NATIVE || join(root, 'build/solids'));
export const W = 640, H = 350;

// The server and the browser for one test file; close() ends both. extra:
// more files to serve (serve.mjs).
export async function open(extra) {
  const server = await serve(site, 0, extra);
  const browser = await chromium.launch({
    executablePath: process.env.SOLIDS_CHROMIUM || '/usr/bin/chromium',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync'],
  });
  const base = `http://127.0.0.1:${server.address().port}/`;
  return {
    base,
    browser,
    async close() {
      await browser.close();
      await new Promise((done) => server.close(done));
    },
  };
}

// A new page at the site's address with the given query, its console errors
// and uncaught exceptions collected in page.errors; options.setup(page), if
// given, runs before the page opens (to route its requests).
export async function load(env, query = '', options = {}) {
  const context = await env.browser.newContext({ viewport: { width: 1280, height: 800 },
                                                 acceptDownloads: true, ...options });
  const page = await context.newPage();
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(e.message));
  if (options.init) await page.addInitScript(options.init);
  if (options.setup) await options.setup(page);
  await page.goto(env.base + query);
  await page.waitForFunction(() => window.solids !== undefined, null, { timeout: 15000 });
  return page;
}

// Waits (with a deadline) until fn, run in the page, is true.
export function until(page, fn, arg, timeout = 15000) {
  return page.waitForFunction(fn, arg, { timeout, polling: 20 });
}

// The canvas as colour numbers: each pixel's RGB looked up in the palette
// (a colour outside it fails).
export async function canvasPixels(page, palette) {
  const rgba = await page.evaluate(() => {
    const c = document.getElementById('canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data);
  });
  const index = new Map(palette.map((rgb, i) => [rgb, i]));
  const out = new Uint8Array(W * H);
  for (let i = 0; i < W * H; ++i) {
    const rgb = rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 | rgba[4 * i + 2];
    const n = index.get(rgb);
    if (n === undefined) throw new Error(`pixel ${i % W},${Math.floor(i / W)}: #${rgb.toString(16)} is no EGA colour`);
    out[i] = n;
  }
  return out;
}

// The native program, headless, with its pictures in a fresh folder.
// Its pictures at the page's own pixels (--upscale raw), as the canvas holds them.
export function runNative(args) {
  const dir = mkdtempSync(join(tmpdir(), 'solids-web-'));
  execFileSync(native, ['--headless', '--upscale', 'raw', ...args.map((a) => a.replaceAll('DIR', dir))],
               { stdio: ['ignore', 'ignore', 'inherit'], timeout: 60000 });
  return dir;
}

// A PNG of 4- or 8-bit palette pixels or 8-bit RGB(A) ones (a browser's
// screenshot): size, depth, palette (0xRRGGBB), pHYs and the pixels as colour
// numbers, or as 0xRRGGBB for RGB.
export function readPng(bytes) {
  bytes = Buffer.from(bytes);
  if (!bytes.subarray(0, 8).equals(Buffer.from([137, 80, 78, 71, 13, 10, 26, 10])))
    throw new Error('not a PNG');
  const png = { chunks: [], idat: [] };
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at), type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    png.chunks.push(type);
    if (type === 'IHDR') {
      png.width = data.readUInt32BE(0); png.height = data.readUInt32BE(4);
      png.depth = data[8]; png.colourType = data[9];
    } else if (type === 'PLTE') {
      png.palette = [];
      for (let i = 0; i < length; i += 3) png.palette.push(data[i] << 16 | data[i + 1] << 8 | data[i + 2]);
    } else if (type === 'pHYs') {
      png.phys = [data.readUInt32BE(0), data.readUInt32BE(4), data[8]];
    } else if (type === 'IDAT') {
      png.idat.push(data);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(png.idat));
  const channels = { 2: 3, 3: 1, 6: 4 }[png.colourType];
  if (!channels) throw new Error(`PNG colour type ${png.colourType}`);
  const step = Math.ceil(channels * png.depth / 8);  // the filters' distance between pixels
  const stride = Math.ceil(png.width * channels * png.depth / 8);
  png.pixels = channels === 1 ? new Uint8Array(png.width * png.height) : new Uint32Array(png.width * png.height);
  let prior = new Uint8Array(stride);
  for (let y = 0; y < png.height; ++y) {
    const filter = raw[y * (stride + 1)];
    const row = Uint8Array.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; ++i) {
      const a = i >= step ? row[i - step] : 0, b = prior[i], c = i >= step ? prior[i - step] : 0;
      if (filter === 1) row[i] += a;
      else if (filter === 2) row[i] += b;
      else if (filter === 3) row[i] += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        row[i] += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
    }
    for (let x = 0; x < png.width; ++x) {
      const at = x * channels;
      png.pixels[y * png.width + x] = channels > 1 ? row[at] << 16 | row[at + 1] << 8 | row[at + 2]
        : png.depth === 4 ? (row[x >> 1] >> (x & 1 ? 0 : 4)) & 15 : row[x];
    }
    prior = row;
  }
  return png;
}

export const readPngFile = (path) => readPng(readFileSync(path));

// Where two pictures first differ, for a message; null when they are the same.
export function firstDifference(a, b) {
  for (let i = 0; i < W * H; ++i)
    if (a[i] !== b[i]) return `first difference at ${i % W},${Math.floor(i / W)}: ${a[i]} vs ${b[i]}`;
  return null;
}

// The frames of an animated GIF: palette, loop, and each frame's delay,
// disposal and rectangle.
export function readGif(bytes) {
  const b = Buffer.from(bytes);
  if (b.toString('latin1', 0, 6) !== 'GIF89a') throw new Error('not a GIF89a');
  const gif = { width: b.readUInt16LE(6), height: b.readUInt16LE(8), palette: [], frames: [] };
  const flags = b[10];
  if (!(flags & 0x80)) throw new Error('no global colour table');
  const colours = 2 << (flags & 7);
  for (let i = 0; i < colours; ++i) gif.palette.push(b[13 + 3 * i] << 16 | b[14 + 3 * i] << 8 | b[15 + 3 * i]);
  let at = 13 + 3 * colours, control = null;
  const skipBlocks = () => { while (b[at] !== 0) at += b[at] + 1; ++at; };
  while (b[at] !== 0x3B) {
    if (b[at] === 0x21 && b[at + 1] === 0xF9) {
      control = { dispose: (b[at + 3] >> 2) & 7, delay: b.readUInt16LE(at + 4) };
      at += 8;
    } else if (b[at] === 0x21) {
      if (b[at + 1] === 0xFF) gif.loop = b.toString('latin1', at + 3, at + 14);
      at += 2;
      skipBlocks();
    } else if (b[at] === 0x2C) {
      gif.frames.push({ ...control, left: b.readUInt16LE(at + 1), top: b.readUInt16LE(at + 3),
                        w: b.readUInt16LE(at + 5), h: b.readUInt16LE(at + 7) });
      if (b[at + 9] & 0x80) throw new Error('a local colour table');
      at += 11;  // descriptor, then the LZW minimum code size
      skipBlocks();
    } else {
      throw new Error(`GIF: unexpected byte ${b[at]} at ${at}`);
    }
  }
  return gif;
}

// Where a picture at the display's shape (png: width N x 640, height H)
// differs from page under the rule, image pixel (x, y) the page pixel
// (floor(x / N), floor((y + 1/2) * 350 / H)); null when nowhere.
export function displayShapeDifference(png, page) {
  const n = png.width / W;
  if (!Number.isInteger(n)) return `width ${png.width} is no multiple of ${W}`;
  for (let y = 0; y < png.height; ++y) {
    const row = Math.floor((2 * y + 1) * H / (2 * png.height));
    for (let x = 0; x < png.width; ++x)
      if (png.pixels[y * png.width + x] !== page[row * W + Math.floor(x / n)])
        return `image pixel ${x},${y}: ${png.pixels[y * png.width + x]}, page pixel ${Math.floor(x / n)},${row}: ${page[row * W + Math.floor(x / n)]}`;
  }
  return null;
}
