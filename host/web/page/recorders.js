// The page's pictures, fetched at its first screenshot or recording (page.js
// imports them then): the screenshot as an indexed PNG, and the recorders, an
// animated GIF (gifenc's encoder) or PNG of every frame that runs while
// recording, at the display's shape, each frame only the rectangle that
// changed since the one before. What the native pictures compute (the
// display's shape and its rows, the changed rectangle, a recording's frame
// times and the GIF's delays, the PNG files' rows and chunks) is asked of
// their own C++ in recorder.wasm (launcher/web/recorder.cpp), fetched with
// this script; what stays here is the browser's: deflating by
// CompressionStream, the GIF's LZW by gifenc, the files as Blobs. page gives
// the page's size and palette.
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

  // PNG files: the wasm's rows and chunks (host/image/png_chunks.h), the rows
  // deflated by the browser's CompressionStream (zlib format, as PNG wants).
  const bytes = (at) => R.HEAPU8.slice(at, at + R.HEAP32[out]);
  const deflate = async (rows) => new Uint8Array(await new Response(
    new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'))).arrayBuffer());
  const framed = (data, ...frame) => {
    R.HEAPU8.set(data, R._recorder_in(data.length));
    return bytes(R._png_frame(...frame));
  };

  // The screenshot: the page on show at the display's shape, as a PNG file.
  async function screenshot(page, n, square) {
    const [, , w, h] = new Shape(n, square).cut(page, whole_page);
    const idat = framed(await deflate(bytes(R._png_rows())), -1);
    return new Blob([bytes(R._png_head(w, h, 0)), idat, bytes(R._png_end())]);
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
      this.frames = [];  // [frame, deflated rows as a promise]
      this.add(whole_page, first, rate);
    }
    add(r, picture, rate) {
      const [x0, y0, w, h] = this.shape.cut(picture, r);
      this.frames.push([[w, h, x0, y0, rate], deflate(bytes(R._png_rows()))]);
    }
    frame(picture, rate) {
      this.add(changed(this.shown, picture) || [0, 0, 0, 0], picture, rate);
      this.shown = picture;
    }
    async close() {
      // frames, played for ever
      const parts = [bytes(R._png_head(this.shape.w, this.shape.h, this.frames.length))];
      for (const [i, [frame, data]] of this.frames.entries()) parts.push(framed(await data, i, ...frame));
      parts.push(bytes(R._png_end()));
      return [new Blob(parts), 'png', 'image/png'];
    }
  }
  return { GifRecorder, ApngRecorder, Shape, screenshot };
}
