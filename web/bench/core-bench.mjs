// The page's core alone under node, the way the native benchmark runs: a
// 6000 x 4000 sRGB multiplicative conversion (as bench/picture/
// whole_picture_bench's BM_Large6000x4000/command:0) again and again, on
// the one-thread core and on the threaded one. Run after building the web
// preset:
//   node web/bench/core-bench.mjs [RUNS]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = fileURLToPath(new URL('.', import.meta.url));
const built = join(here, '../../build/web/web');
const require = createRequire(import.meta.url);
const runs = Number(process.argv[2] ?? 12);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// A 24-bit BMP of the benchmark's size with a pattern of every byte value.
function patternBmp(width, height) {
  const stride = (width * 3 + 3) & ~3;
  const bytes = new Uint8Array(54 + stride * height);
  const view = new DataView(bytes.buffer);
  bytes.set([0x42, 0x4d]);
  view.setUint32(2, bytes.length, true);
  view.setUint32(10, 54, true);
  view.setUint32(14, 40, true);
  view.setInt32(18, width, true);
  view.setInt32(22, height, true);
  view.setUint16(26, 1, true);
  view.setUint16(28, 24, true);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width * 3; x++) bytes[54 + y * stride + x] = (x * 7 + y * 3) & 255;
  }
  return bytes;
}

// The page's fields with their default texts, and the benchmark's filter.
const page = readFileSync(join(here, '../page/index.html'), 'utf8');
const fields = Object.fromEntries(
  [...page.matchAll(/id="(Edit\d+)"[^>]*value="([^"]*)"/g)].map((m) => [m[1], m[2]]));
Object.assign(fields, { Edit1: '255', Edit2: '128', Edit3: '0', Edit4: '50' });

async function measure(file, label) {
  const core = await require(join(built, file))();
  const small = patternBmp(4, 4);
  core.PageForm.input(small.length).set(small);
  const form = new core.PageForm(small.length);
  form.run('FormCreate', fields, '.');
  const large = patternBmp(6000, 4000);
  core.PageForm.input(large.length).set(large);
  form.loadFile('large.bmp');
  // The first two each write memory the core has not used before.
  for (let i = 0; i < 2; i++) form.run('Button10Click', fields, '.');
  const times = [];
  for (let i = 0; i < runs; i++) {
    const started = performance.now();
    const outcome = form.run('Button10Click', fields, '.');
    times.push(performance.now() - started);
    if (outcome.failure !== undefined) throw new Error(outcome.failure);
  }
  console.log(`${label}: 6000 x 4000 sRGB multiplicative conversion: median ` +
    `${median(times).toFixed(1)} ms (${times.map((t) => t.toFixed(1)).join(', ')})`);
}

await measure('velmira-core.js', 'one thread');
await measure('velmira-core-threads.js', 'two threads');
process.exit(0);  // the threaded core's worker would keep node running
