// A small static server for the web page, on 127.0.0.1 only: .wasm goes out
// as application/wasm, as a browser's streaming compilation wants it.
//   node tests/web/serve.mjs [FOLDER [PORT]]   (build-web/site, 8000; 0: any free port)
// As a module: serve(folder, port, extra) resolves to the server once it
// listens; extra maps more paths ('/models/cube.obj') to their bytes, served
// beside the folder's files (a test's own files, kept out of the site).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.gif': 'image/gif',
};

export function serve(folder, port = 0, extra = new Map()) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    if (extra.has(path)) {
      response.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Cache-Control': 'no-store' });
      response.end(extra.get(path));
      return;
    }
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': types[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
    }
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const folder = process.argv[2] || 'build-web/site';
  const server = await serve(folder, Number(process.argv[3] ?? 8000));
  console.log(`serving ${folder} at http://127.0.0.1:${server.address().port}/`);
}
