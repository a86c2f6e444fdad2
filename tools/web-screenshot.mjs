// The README's picture of the page in a browser: Debian's chromium (through
// tests/web's playwright-core) at 1280x800, the page served from 127.0.0.1,
// stopped at a frame in the net look with the prism.
//   node tools/web-screenshot.mjs [SITE [OUT.png]]   (build-web/site, docs/web.png)
import { resolve } from 'node:path';
import { load, open, until } from '../tests/web/support.mjs';

const out = resolve(process.argv[3] || 'docs/web.png');
if (process.argv[2]) process.env.SOLIDS_SITE = process.argv[2];
const env = await open();
try {
  const keys = '20:o 40:o 60:o 61:r 62:l 72:y';
  const page = await load(env, `?keys=${encodeURIComponent(keys)}&frames=300`, { viewport: { width: 1280, height: 800 } });
  await until(page, () => solids.state === 'ended' && solids.frames === 300);
  await page.screenshot({ path: out });
  console.log(`wrote ${out}`);
} finally {
  await env.close();
}
