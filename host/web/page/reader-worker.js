// The models' reader's worker: the script appended to reader.js (emscripten's
// --extern-post-js), so that the page starts it as new Worker('reader.js').
// Its wasm is launcher/web/reader.cpp. Each message from the page is one
// request, answered in order:
//   { files: [[name, ArrayBuffer], ...], fresh, read }
// adds the files to the set (a fresh set when fresh), then reads the models
// named in read, or, when read is null, every file of the set that is a
// model by its content, in the order handed over. While a read runs the
// worker posts { reading: name } and then { progress: share } now and then;
// at the end { models: [[name, block, said], ...], missing, unused, error }:
// the blocks of the models read (ArrayBuffers, transferred), the names asked
// for that the set lacked, the files that are no model and that no model
// named, and the first refusal ('' when none), which stops the read. A
// request that the memory cannot hold answers { error, dead: true } and the
// worker closes: its wasm is of no more use.
/* global createReader */
const reader = createReader();
const order = [];  // the set's names in the order handed over
const sizes = new Map();
const megabytes = (n) => `${(n / 1048576).toFixed(n < 10485760 ? 1 : 0)} MB`;
onmessage = async ({ data: { files, fresh, read } }) => {
  const R = await reader;
  let at = '';  // the file being handled, for a message if the memory runs out
  try {
    if (fresh) { R._reader_clear(); order.length = 0; sizes.clear(); }
    for (const [name, bytes] of files) {
      at = name;
      sizes.set(name, bytes.byteLength);
      const room = R.ccall('reader_file', 'number', ['string', 'number'], [name, bytes.byteLength]);
      if (!room) throw new RangeError();
      R.HEAPU8.set(new Uint8Array(bytes), room);
      if (!order.includes(name)) order.push(name);
    }
    const isModel = (name) => R.ccall('reader_is_model', 'number', ['string'], [name]);
    let names = read || order.filter(isModel);
    // A set with no model: the first file read all the same, for the reader's own line.
    if (!names.length) names = order.slice(0, 1);
    const models = [], missing = [];
    for (const name of names) {
      postMessage({ reading: name });
      at = name;
      const failed = R.ccall('reader_read', 'number', ['string'], [name]);
      const said = R.UTF8ToString(R._reader_said());
      missing.push(...R.UTF8ToString(R._reader_missing()).split('\n').filter((m) => m && !missing.includes(m)));
      if (failed) return postMessage({ models: [], missing, unused: [], error: said });
      const block = R.HEAPU8.slice(R._reader_model(), R._reader_model() + R._reader_model_size()).buffer;
      models.push([name, block, said]);
    }
    const unused = order.filter((name) => !names.includes(name) &&
      !R.ccall('reader_named', 'number', ['string'], [name]));
    postMessage({ models, missing, unused, error: '' }, models.map(([, block]) => block));
  } catch (e) {
    // The wasm ran out of memory (its allocation aborts) or could not grow.
    postMessage({ error: `${at}: ${megabytes(sizes.get(at) || 0)} is more than this page can hold`, dead: true });
    close();
  }
};
