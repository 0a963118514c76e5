// The page's two figures, measured in headless Chromium: from opening the
// page to the built-in picture on screen, and a 6000 x 4000 conversion
// (sRGB multiplicative, as bench/picture/whole_picture_bench's
// BM_Large6000x4000/command:0) timed inside the worker, beside the whole
// click-to-picture-on-screen time; each for a page served as any static
// host serves it (one thread) and one served isolated (two threads). Run
// after building the web preset:
//   node web/bench/page-bench.mjs [RUNS]
import { launchBrowser, openPage, startServer } from '../tests/browser.mjs';
import { makeWorkDir, writePatternBmp } from '../tests/fixtures.mjs';

const runs = Number(process.argv[2] ?? 5);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const browser = await launchBrowser();
const work = makeWorkDir();
const large = writePatternBmp(work.path('large.bmp'), 6000, 4000);

async function measure(url) {
  const startups = [];
  for (let i = 0; i < runs; i++) {
    const page = await openPage(browser, url);
    startups.push(await page.evaluate(() => window.velmiraTimings.builtinShownMs));
    await page.close();
  }
  const page = await openPage(browser, url);
  const threads = await page.$eval('body', (b) => b.dataset.threads);
  console.log(`${threads} thread(s): open to built-in picture on screen: median ` +
    `${median(startups).toFixed(0)} ms (${startups.map((t) => t.toFixed(0)).join(', ')})`);
  const waitDone = (count) => page.waitForFunction(
    (c) => Number(document.body.dataset.done) > c, { timeout: 300_000, polling: 10 }, count);
  const done = () => page.$eval('body', (b) => Number(b.dataset.done));
  let count = await done();
  await (await page.$('#OpenDialog1')).uploadFile(large);
  await waitDone(count);
  await page.evaluate(() => {
    for (const [id, text] of [['Edit1', '255'], ['Edit2', '128'], ['Edit3', '0'], ['Edit4', '50']]) {
      document.getElementById(id).value = text;
    }
  });
  const inWorker = [];
  const endToEnd = [];
  for (let i = 0; i < runs; i++) {
    // The browser paints the last picture for a while after it is shown:
    // the conversion is timed on a quiet machine, as the native one is.
    await new Promise((settled) => setTimeout(settled, 300));
    count = await done();
    const started = Date.now();
    await page.click('#Button10');
    await waitDone(count);
    endToEnd.push(Date.now() - started);
    inWorker.push(await page.evaluate(() => window.velmiraTimings.lastCommandMs));
  }
  console.log(`${threads} thread(s): 6000 x 4000 sRGB multiplicative conversion in the worker: ` +
    `median ${median(inWorker).toFixed(0)} ms (${inWorker.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`${threads} thread(s): click to converted picture on screen: median ` +
    `${median(endToEnd)} ms (${endToEnd.join(', ')})`);
  await page.close();
}

const servers = [await startServer(), await startServer(undefined, { isolated: true })];
try {
  for (const server of servers) await measure(server.url);
} finally {
  await browser.close();
  for (const server of servers) server.close();
  work.remove();
}
