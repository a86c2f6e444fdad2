// The page's models, fetched when a model is first loaded (page.js imports
// it then): the files of a set chosen, dropped or fetched for ?solid= go to
// the launcher's own readers, which run in a worker of their own (reader.js:
// launcher/web/reader.cpp with reader-worker.js), and each model read comes
// back as one block of bytes, which goes into the program's wasm
// (solids_solid_buffer and solids_solid_take in launcher/web/entry.cpp).
// While a file is read, the status line says how far.
export function models({ M, call, say }) {
  const maxBytes = call('max_file_bytes');
  const megabytes = (n) => `${(n / 1048576).toFixed(n < 10485760 ? 1 : 0)} MB`;
  // The readers' own line for a file over their limit, as --solid says it.
  const overLimit = (name) => new Error(`${name}: over ${maxBytes >> 20} MB: a model's file is ${maxBytes >> 20} MB at most`);
  const tooLarge = (name, size) => new Error(`${name}: ${megabytes(size)} is more than this page can hold`);
  // A file's bytes, or why not: the memory (the browser's RangeError or
  // NotReadableError), or its own words (a folder dropped, a file gone).
  const bytesOf = (name, size, body) => body.arrayBuffer().catch((e) => {
    throw e instanceof RangeError || e.name === 'NotReadableError' ? tooLarge(name, size)
      : new Error(`${name}: cannot be read: ${e.message}`);
  });
  let worker = null, answer = null, reading = '', loaded = 0;
  const sizes = new Map();

  // One request to the worker (reader-worker.js says what it takes) and its
  // answer; on the way, its progress on the status line. A worker that
  // ran out of memory is done with: the next request starts another.
  function ask(message) {
    if (!worker) {
      const w = worker = new Worker(new URL('reader.js', import.meta.url));
      w.onmessage = ({ data }) => {
        if (data.reading !== undefined) reading = data.reading;
        if (data.reading !== undefined || data.progress !== undefined) {
          const share = data.progress === undefined ? '…' : `: ${Math.floor(100 * data.progress)}%`;
          return say(`reading ${reading} (${megabytes(sizes.get(reading) || 0)})${share}`);
        }
        if (data.dead) { w.terminate(); worker = null; }
        answer.resolve(data);
      };
      w.onerror = (e) => {
        e.preventDefault();
        w.terminate();
        worker = null;
        answer.reject(new Error('the models\' reader could not start: ' + (e.message || 'reload the page')));
      };
    }
    return new Promise((resolve, reject) => {
      answer = { resolve, reject };
      worker.postMessage(message, message.files.map(([, bytes]) => bytes));
    });
  }

  // The set's files, [name, ArrayBuffer], read and added: every model of
  // the set, or for ?solid= (from, its address) the one file, with what it
  // names and the set lacks fetched beside that address and the model read
  // again with it, each name fetched once, so that the rounds end. Returns
  // the first model's number among those loaded (from 0) and the notes for
  // the status line; throws an Error saying why nothing loaded.
  async function add(files, from = null) {
    for (const [name, bytes] of files) sizes.set(name, bytes.byteLength);
    const read = from === null ? null : [files[0][0]], asked = new Set();
    let reply = await ask({ files, fresh: true, read });
    while (from !== null) {
      const more = [];
      for (const name of reply.missing.filter((m) => !asked.has(m))) {
        asked.add(name);
        const url = new URL(name, new URL(from, location.href));
        // Only beside the model on its own site; what is not there, the reader says it lacks.
        if (url.origin !== location.origin || /(^|\/)\.\.(\/|$)/.test(name)) continue;
        const got = await fetch(url, { mode: 'same-origin' }).catch(() => null);
        if (got?.ok) more.push([name, await got.arrayBuffer()]);
      }
      if (!more.length) break;
      for (const [name, bytes] of more) sizes.set(name, bytes.byteLength);
      reply = await ask({ files: more, fresh: false, read });
    }
    if (reply.error) throw new Error(reply.error);
    const first = loaded, notes = [];
    try {
      for (const [name, block, said] of reply.models) {
        if (loaded === call('max_solids')) throw new Error(`${name}: at most ${loaded} solids are loaded`);
        const at = call('solid_buffer', block.byteLength);
        if (!at) throw tooLarge(name, sizes.get(name));
        M.HEAPU8.set(new Uint8Array(block), at);  // M.HEAPU8 after the call: the memory may have grown
        if (call('solid_take', loaded) !== 0) throw new Error('reader.wasm is not of this page\'s build: reload the page');
        ++loaded;
        notes.push('loaded ' + name, ...said.split('\n').filter(Boolean));
      }
    } catch (e) {
      loaded = first;
      throw e;
    }
    for (const name of reply.unused) notes.push(`left out ${name}: no model of the set names it`);
    call('keep_solids', loaded);
    return [first, notes.join('; ')];
  }

  return {
    // Files chosen or dropped, read in the page first, each said as it is.
    async addFiles(list) {
      const files = [];
      for (const f of list) {
        if (f.size > maxBytes) throw overLimit(f.name);
        say(`reading ${f.name} (${megabytes(f.size)})…`);
        files.push([f.name, await bytesOf(f.name, f.size, f)]);
      }
      return add(files);
    },
    // ?solid=ADDRESS, from this site only.
    async addAddress(address) {
      const url = new URL(address, location.href);
      if (url.origin !== location.origin) throw new Error(`solid: '${address}' is on another site: only this site's files load`);
      const reply = await fetch(url, { mode: 'same-origin' }).catch((e) => e);
      if (!reply.ok) throw new Error(`${address}: cannot be read: ${reply.message || 'HTTP ' + reply.status}`);
      const size = +reply.headers.get('Content-Length') || 0;
      if (size > maxBytes) throw overLimit(address);
      say(`reading ${address}${size ? ` (${megabytes(size)})` : ''}…`);
      return add([[address, await bytesOf(address, size, reply)]], address);
    },
  };
}
