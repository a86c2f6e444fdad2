// The page's pictures, fetched at its first screenshot or recording (page.js
// imports them then): the screenshot as an indexed PNG, and the recorders, an
// animated GIF (gifenc's encoder) or PNG of every frame that runs while
// recording, at the display's shape, each frame only the rectangle that
// changed since the one before. What the native pictures compute (the
// display's shape and its rows, the changed rectangle, a recording's frame
// times and the GIF's delays) is asked of their own C++ in recorder.wasm
// (launcher/web/recorder.cpp), fetched with this script; what stays here is
// the browser's: deflating by CompressionStream, the GIF's LZW by gifenc, the
// files' chunks. page gives the page's size and palette.
import { GIFEncoder } from 'gifenc';

export async function recorders({ W, H, palette }) {
  const { default: createRecorder } = await import(new URL('recorder.js', import.meta.url).href);
  const R = await createRecorder();
  const out = R._recorder_out() >> 2, pages = [R._recorder_page(0), R._recorder_page(1)];
  const put = (which, page) => R.HEAPU8.set(page, pages[which]);
  // The rectangle [left, top, right, bottom] of page columns and rows where
  // b differs from a, or null.
  const changed = (a, b) => {
    put(0, a);
    put(1, b);
    return R._recorder_changed() ? Array.from(R.HEAP32.subarray(out, out + 4)) : null;
  };
  // Pictures saved from the page are at the display's shape (upscale n,
  // square pixels or 4:3), as the native --upscale writes them: the image's
  // rectangle [left, top, width, height] over page columns l to r, rows t
  // to b, and its colour numbers.
  class Shape {
    constructor(n, square) {
      this.n = n;
      this.square = square ? 1 : 0;
      [this.w, this.h] = this.cut(null, [0, 0, 0, 0]).slice(5);
    }
    cut(page, [l, t, r, b]) {
      if (page) put(1, page);
      const at = R._recorder_cut(this.n, this.square, l, t, r, b);
      const [x0, y0, w, h, width, height] = R.HEAP32.subarray(out, out + 6);
      return [x0, y0, w, h, R.HEAPU8.slice(at, at + w * h), width, height];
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

  // A GIF: each kept frame with its delay in hundredths, as the native
  // recorder keeps and times them (host/image/timeline.h's GifSchedule, which
  // gives no frame under 2 hundredths): a picture that comes too soon after
  // the last kept one is shown in its place. One kept frame waits ("before",
  // its delay known) so that a last frame too short can join it.
  class GifRecorder {
    constructor(shape, first, rate) {
      this.shape = shape;
      this.gif = GIFEncoder();
      this.palette = palette.map((c) => [c >> 16 & 255, c >> 8 & 255, c & 255]);
      this.written = new Uint8Array(W * H).fill(255);  // the picture of the GIF so far
      this.before = null;                              // a kept frame, [picture, delay], not yet written
      this.kept = first;                               // the last kept frame's picture
      this.clock = R._gif_clock(rate);
      this.first = true;
    }
    frame(picture, rate) {
      const differs = changed(this.kept, picture) !== null;
      const delay = R._gif_frame(this.clock, rate, differs ? 1 : 0);
      if (delay < 0) {  // the same picture, or it joins the last kept frame
        if (differs) this.kept = picture;
        return;
      }
      if (this.before) this.write(...this.before);
      this.before = [this.kept, delay];
      this.kept = picture;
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
      const delay = R._gif_end(this.clock);
      if (R.HEAP32[out]) {  // it joins the frame before, shown in its place
        this.write(this.kept, this.before[1] + delay);
      } else {
        if (this.before) this.write(...this.before);
        this.write(this.kept, delay);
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
  return { GifRecorder, ApngRecorder, Shape, screenshot };
}
