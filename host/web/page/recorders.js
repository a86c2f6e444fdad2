// The page's pictures, fetched at its first screenshot or recording (page.js
// imports them then): the screenshot as an indexed PNG, and the recorders, an
// animated GIF (gifenc's encoder) or PNG of every frame that runs while
// recording, at the display's shape, each frame only the rectangle that
// changed since the one before. page gives the page's size and palette.
import { GIFEncoder } from 'gifenc';

export function recorders({ W, H, palette }) {
  // Pictures saved from the page are at the display's shape: upscale (N,
  // ?upscale=, 2 by default) times 640 columns, and N x 480 rows at 4:3 (N x
  // 350 with square pixels), image row y of H showing page row
  // floor((y + 1/2) * 350 / H), each page column N image columns; 16 colours,
  // indexed, as the native --upscale writes them.
  class Shape {
    constructor(n, square) {
      this.n = n;
      this.w = n * W;
      this.h = square ? n * H : n * 480;
      this.row = Int32Array.from({ length: this.h }, (_, y) => Math.floor((2 * y + 1) * H / (2 * this.h)));
    }
    // The image's rectangle [left, top, width, height] over page rows t to b,
    // columns l to r, and its pixels from page.
    cut(page, [l, t, r, b]) {
      let y0 = 0;
      while (this.row[y0] < t) ++y0;
      let y1 = y0;
      while (y1 + 1 < this.h && this.row[y1 + 1] <= b) ++y1;
      const x0 = l * this.n, w = (r - l + 1) * this.n, h = y1 - y0 + 1, out = new Uint8Array(w * h);
      for (let y = 0; y < h; ++y) {
        const from = this.row[y0 + y] * W, o = y * w;
        for (let x = 0; x < w; ++x) out[o + x] = page[from + l + Math.floor(x / this.n)];
      }
      return [x0, y0, w, h, out];
    }
  }
  const whole_page = [0, 0, W - 1, H - 1];

  // PNG files: chunks with their CRC, 4-bit indexed rows without filters,
  // deflated by the browser's CompressionStream (zlib format, as PNG wants).
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    for (let k = 0; k < 8; ++k) n = n & 1 ? 0xEDB88320 ^ (n >>> 1) : n >>> 1;
    return n >>> 0;
  });
  function chunk(type, data) {
    const out = new Uint8Array(12 + data.length), view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (let i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    let c = 0xFFFFFFFF;
    for (let i = 4; i < 8 + data.length; ++i) c = crcTable[(c ^ out[i]) & 0xFF] ^ (c >>> 8);
    view.setUint32(8 + data.length, (c ^ 0xFFFFFFFF) >>> 0);
    return out;
  }
  const words = (...n) => {
    const out = new Uint8Array(4 * n.length), view = new DataView(out.buffer);
    n.forEach((v, i) => view.setUint32(4 * i, v));
    return out;
  };
  async function deflated(pixels, w, h) {
    const stride = 1 + Math.ceil(w / 2), rows = new Uint8Array(h * stride);
    for (let y = 0; y < h; ++y)
      for (let x = 0; x < w; ++x) rows[y * stride + 1 + (x >> 1)] |= pixels[y * w + x] << (x & 1 ? 0 : 4);
    return new Uint8Array(await new Response(
      new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
  }
  function pngHead(w, h) {
    const ihdr = new Uint8Array(13);
    ihdr.set(words(w, h));
    ihdr[8] = 4;  // bits a pixel
    ihdr[9] = 3;  // indexed
    const plte = new Uint8Array(palette.flatMap((c) => [c >> 16 & 255, c >> 8 & 255, c & 255]));
    // Square pixels: the picture is at the display's shape already.
    const phys = new Uint8Array(9);
    phys.set(words(1, 1));
    return [new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr),
            chunk('PLTE', plte), chunk('pHYs', phys)];
  }


  // The screenshot: the page on show at the display's shape, as a PNG file.
  async function screenshot(page, n, square) {
    const [, , w, h, pixels] = new Shape(n, square).cut(page, whole_page);
    const idat = chunk('IDAT', await deflated(pixels, w, h));
    return new Blob([...pngHead(w, h), idat, chunk('IEND', new Uint8Array(0))]);
  }

  // When a GIF shows which frame, and for how long; the native recorder
  // (host/image/gif.cpp) follows the same rule, since browsers and most GIF
  // viewers show a delay under 2 hundredths as 10. Frame i of the recording
  // (the first is 0) starts at t_i, the sum of the times on show of the frames
  // before it (exact: kept as a fraction), at T_i = floor(100 t_i + 1/2)
  // hundredths. Frame 0 is kept; a frame that changes the picture is kept when
  // T_i >= K + 2, K the time of the last frame kept, and otherwise joins that
  // one: its picture is shown in that one's place. Each kept frame shows until
  // the next kept one, T_next - K hundredths. At the end, E = floor(100 t + 1/2)
  // for t the time after the last frame: the last kept frame shows until E; if
  // that leaves it under 2 hundredths, it joins the one kept before it, which
  // shows its picture until E instead (at least 2, as that one came 2 or more
  // before). So every delay is at least 2 and they add up to E, within
  // half a hundredth of the frames' time; a recording shorter than 2
  // hundredths is one frame of 2.
  class Clock {
    constructor() { this.unit = 1; this.ticks = 0; }  // the time so far: ticks / unit seconds
    hundredths() { return Math.floor((200 * this.ticks + this.unit) / (2 * this.unit)); }
    add(rate) {
      const gcd = (a, b) => (b ? gcd(b, a % b) : a);
      const unit = this.unit / gcd(this.unit, rate) * rate;
      this.ticks = this.ticks * (unit / this.unit) + unit / rate;
      this.unit = unit;
    }
  }
  class GifRecorder {
    constructor(shape, first, rate) {
      this.shape = shape;
      this.gif = GIFEncoder();
      this.palette = palette.map((c) => [c >> 16 & 255, c >> 8 & 255, c & 255]);
      this.written = new Uint8Array(W * H).fill(255);  // the picture of the GIF so far
      this.before = null;                              // a kept frame, [picture, time, delay], not yet written
      this.kept = [first, 0];                          // the last kept frame, [picture, time]
      this.clock = new Clock();
      this.clock.add(rate);
      this.first = true;
    }
    frame(picture, rate) {
      const at = this.clock.hundredths();
      this.clock.add(rate);
      const [kept, keptAt] = this.kept;
      if (!changed(kept, picture)) return;
      if (at < keptAt + 2) {  // it joins the last kept frame, shown in its place
        this.kept[0] = picture;
        return;
      }
      if (this.before) this.write(this.before[0], this.before[2]);
      this.before = [kept, keptAt, at - keptAt];
      this.kept = [picture, at];
    }
    write(picture, delay) {
      const r = changed(this.written, picture) || [0, 0, 0, 0];
      for (let y = r[1]; y <= r[3]; ++y)
        this.written.set(picture.subarray(y * W + r[0], y * W + r[2] + 1), y * W + r[0]);
      const [x0, y0, w, h, rect] = this.shape.cut(picture, r);
      const at = this.gif.bytesView().length;
      this.gif.writeFrame(rect, w, h, { palette: this.first ? this.palette : undefined,
        delay: delay * 10, dispose: 1, colorDepth: 4, repeat: 0 });
      if (!this.first) {  // the image descriptor after the 8-byte graphic control extension
        const bytes = this.gif.stream.bytesView();
        bytes[at + 9] = x0 & 255; bytes[at + 10] = x0 >> 8; bytes[at + 11] = y0 & 255; bytes[at + 12] = y0 >> 8;
      }
      this.first = false;
    }
    async close() {
      const end = this.clock.hundredths(), keptAt = this.kept[1];
      if (end - keptAt >= 2 || !this.before) {
        if (this.before) this.write(this.before[0], this.before[2]);
        this.write(this.kept[0], Math.max(2, end - keptAt));
      } else {
        this.write(this.kept[0], end - this.before[1]);
      }
      this.gif.finish();
      return [this.gif.bytes(), 'gif', 'image/gif'];
    }
  }

  // The animated PNG: every frame, each as long as it was on show, 1/r s
  // exactly (a delay of 1/r in its fcTL); a frame that changed nothing is a
  // pixel of itself. The first frame is the image (IDAT), the others fdAT,
  // each the rectangle that changed, put over the frame before (no dispose,
  // no blend). The frame count (acTL) is known when the recording ends.
  class ApngRecorder {
    constructor(shape, first, rate) {
      this.shape = shape;
      this.shown = first;
      this.frames = [];  // [fcTL fields, deflated rows as a promise]
      this.add(whole_page, first, rate);
    }
    add(r, picture, rate) {
      const [x0, y0, w, h, rect] = this.shape.cut(picture, r);
      this.frames.push([[w, h, x0, y0, rate], deflated(rect, w, h)]);
    }
    frame(picture, rate) {
      this.add(changed(this.shown, picture) || [0, 0, 0, 0], picture, rate);
      this.shown = picture;
    }
    async close() {
      const parts = pngHead(this.shape.w, this.shape.h);
      parts.push(chunk('acTL', words(this.frames.length, 0)));  // frames, played for ever
      let sequence = 0;
      for (const [[w, h, x0, y0, rate], data] of this.frames) {
        const fctl = new Uint8Array(26);
        fctl.set(words(sequence++, w, h, x0, y0));
        new DataView(fctl.buffer).setUint16(20, 1);     // delay 1 ...
        new DataView(fctl.buffer).setUint16(22, rate);  // ... / rate s; dispose 0, blend 0
        parts.push(chunk('fcTL', fctl));
        const bytes = await data;
        if (sequence === 1) {
          parts.push(chunk('IDAT', bytes));
        } else {
          const fdat = new Uint8Array(4 + bytes.length);
          fdat.set(words(sequence++));
          fdat.set(bytes, 4);
          parts.push(chunk('fdAT', fdat));
        }
      }
      parts.push(chunk('IEND', new Uint8Array(0)));
      return [new Blob(parts), 'png', 'image/png'];
    }
  }
  function changed(a, b) {
    let top = 0, bottom = H - 1;
    const same = (y) => { for (let x = 0; x < W; ++x) if (a[y * W + x] !== b[y * W + x]) return false; return true; };
    while (top < H && same(top)) ++top;
    if (top === H) return null;
    while (same(bottom)) --bottom;
    let left = W, right = -1;
    for (let y = top; y <= bottom; ++y) {
      for (let x = 0; x < left; ++x) if (a[y * W + x] !== b[y * W + x]) { left = x; break; }
      for (let x = W - 1; x > right; --x) if (a[y * W + x] !== b[y * W + x]) { right = x; break; }
    }
    return [left, top, right, bottom];
  }

  return { GifRecorder, ApngRecorder, Shape, screenshot };
}
