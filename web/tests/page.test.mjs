// The page in a real browser: its start, its commands and their failures,
// pictures in and out, keyboard use and narrow screens. What it shows and
// saves is checked pixel for pixel, and byte for byte, against velmira-convert.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launchBrowser, openPage, siteDir, startServer } from './browser.mjs';
import {
  bmpHeader, builtinPicture, convert, convertColour, expectedShown, makeWorkDir, pngChunk, pngFile, sha256,
  writePatternBmp,
} from './fixtures.mjs';

let server;
let browser;
let work;

before(async () => {
  server = await startServer();
  browser = await launchBrowser();
  work = makeWorkDir();
});

after(async () => {
  await browser?.close();
  server?.close();
  work?.remove();
});

// --- Driving the page -----------------------------------------------------

const kDefaults = {
  Edit1: '255', Edit2: '0', Edit3: '0', Edit5: '255', Edit6: '0', Edit7: '0', Edit4: '50',
  Edit8: '2.02334', Edit9: '2.126775', Edit10: '1.970057',
  Edit11: '61.3', Edit12: '147.26', Edit13: '11.52',
  Edit17: '255', Edit18: '255', Edit19: '0',
};

async function typeInto(page, field, text) {
  await page.focus(`#${field}`);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyA');
  await page.keyboard.up('Control');
  await page.keyboard.press('Backspace');
  if (text !== '') await page.keyboard.type(text);
}

async function typeFields(page, fields) {
  for (const [field, text] of Object.entries(fields)) await typeInto(page, field, text);
}

const doneCount = (page) => page.$eval('body', (body) => Number(body.dataset.done ?? 0));

// Runs what starts one command and waits for it to end (its failure box
// included, which the caller must close).
async function finishing(page, start) {
  const before = await doneCount(page);
  await start();
  await page.waitForFunction(
    (count) => Number(document.body.dataset.done ?? 0) > count ||
      document.getElementById('FailureDialog').open,
    { timeout: 120_000 }, before);
}

const click = (page, id) => finishing(page, () => page.click(`#${id}`));

async function failureText(page) {
  await page.waitForSelector('#FailureDialog[open]');
  return page.$eval('#FailureText', (p) => p.textContent);
}

async function closeFailure(page, key = 'Enter') {
  const before = await doneCount(page);
  await page.keyboard.press(key);
  await page.waitForFunction(() => !document.getElementById('FailureDialog').open);
  await page.waitForFunction((count) => Number(document.body.dataset.done ?? 0) > count, {}, before);
}

// The canvas: its size and a hash of its RGBA pixels.
function shown(page) {
  return page.evaluate(async () => {
    const canvas = document.getElementById('Image1');
    if (!canvas.width || !canvas.height) return { width: canvas.width, height: canvas.height };
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const digest = await crypto.subtle.digest('SHA-256', data);
    const hash = [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
    return { width: canvas.width, height: canvas.height, hash };
  });
}

const swatch = (page, id) => page.$eval(`#${id}`, (s) => s.dataset.colour);
const value = (page, id) => page.$eval(`#${id}`, (e) => e.value);
const disabled = (page, id) => page.$eval(`#${id}`, (e) => e.disabled);

async function loadFile(page, path) {
  const input = await page.$('#OpenDialog1');
  await finishing(page, () => input.uploadFile(path));
}

// The file chooser that `open` makes the page show. Waiting for it asks the
// browser to hand choosers over, but only sends the request: a key pressed
// at once can reach the page before the request does, and headless Chromium
// then cancels the chooser unseen. A round trip through the page after the
// request makes sure that it has taken effect.
async function choosingFile(page, open) {
  const chooser = page.waitForFileChooser();
  await page.evaluate(() => undefined);
  const [opened] = await Promise.all([chooser, open()]);
  return opened;
}

// A file dropped on the page, as the browser hands it over.
async function dropFile(page, path, name) {
  const base64 = readFileSync(path).toString('base64');
  await finishing(page, () => page.evaluate((data, fileName) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], fileName));
    document.getElementById('Image1View').dispatchEvent(
      new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, base64, name));
}

// Save in a format, and the downloaded file's path once it is complete.
async function save(page, format, downloads) {
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.select('#SaveFormat', format);
  const before = new Set(readdirSync(downloads));
  await click(page, 'Button1');
  for (let waited = 0; waited < 600; waited++) {
    const done = readdirSync(downloads).filter((f) => !before.has(f) && !f.endsWith('.crdownload'));
    if (done.length === 1) return join(downloads, done[0]);
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error('no download');
}

// --- The tests ------------------------------------------------------------

describe('the page', () => {
  test('starts as the window does, with the built-in picture on screen', async () => {
    const page = await openPage(browser, server.url);
    assert.equal(await page.$eval('html', (h) => h.lang), 'ja');
    assert.deepEqual(await shown(page), expectedShown(builtinPicture));
    for (const [field, text] of Object.entries(kDefaults)) assert.equal(await value(page, field), text);
    for (const field of ['Edit14', 'Edit15', 'Edit16']) assert.equal(await value(page, field), '?');
    assert.equal(await swatch(page, 'Shape1'), '255,0,0');
    assert.equal(await swatch(page, 'Shape2'), '255,0,0');
    assert.equal(await swatch(page, 'Shape3'), '255,255,255');
    assert.equal(await swatch(page, 'Shape4'), '255,255,255');
    assert.equal(await page.$eval('#RadioGroup1Item1', (r) => r.checked), true);
    for (const id of ['Button3', 'Button7']) assert.equal(await disabled(page, id), true);
    for (const n of [1, 2, 4, 5, 6, 8, 9, 10, 11]) assert.equal(await disabled(page, `Button${n}`), false);
    const captions = await page.$$eval('button[id^="Button"]', (bs) => bs.map((b) => [b.id, b.textContent]));
    assert.deepEqual(Object.fromEntries(captions), {
      Button6: 'かぶせる色と透明度を決める', Button2: '画像ファイルの読み込み',
      Button3: '乗算色変換 (1)', Button7: '加算色変換 (2)', Button10: 'sRGBの乗算色変換',
      Button11: 'sRGBの加算色変換', Button9: '加算色変換単発 sRGB', Button8: '乗算色変換単発 sRGB',
      Button5: '元の画像に戻す', Button1: '変換後の画像を名前を付けて保存', Button4: 'close',
    });
    // Every field has a label.
    const unlabelled = await page.$$eval('input:not([type=file]), select',
      (fields) => fields.filter((f) => f.labels.length === 0 && !f.closest('label')).map((f) => f.id));
    assert.deepEqual(unlabelled, []);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('conversions accumulate, Restore goes back, and Save writes what velmira-convert writes', async () => {
    const page = await openPage(browser, server.url);
    const downloads = work.path('downloads-convert');
    mkdirSync(downloads);
    const filter = ['--filter', '0', '160', '255', '--transparency', '20'];
    const once = convert(builtinPicture, work.path('once.bmp'), filter);
    const twice = convert(once, work.path('twice.bmp'), filter);
    await typeFields(page, { Edit1: '0', Edit2: '160', Edit3: '255', Edit4: '20' });
    await click(page, 'Button10');
    assert.deepEqual(await shown(page), expectedShown(once));
    await click(page, 'Button10');
    assert.deepEqual(await shown(page), expectedShown(twice));
    assert.equal(await swatch(page, 'Shape1'), '0,160,255');
    const savedBmp = await save(page, 'bmp', downloads);
    assert.equal(sha256(readFileSync(savedBmp)), sha256(readFileSync(twice)));
    // PNG and WebP keep every pixel; read back by velmira-convert itself.
    for (const format of ['png', 'webp']) {
      const saved = await save(page, format, downloads);
      const back = convert(saved, work.path(`back-${format}.bmp`), ['--transparency', '100']);
      assert.deepEqual(expectedShown(back), expectedShown(twice), format);
    }
    const jpeg = await save(page, 'jpeg', downloads);
    assert.deepEqual(readFileSync(jpeg).subarray(0, 3), Buffer.from([0xff, 0xd8, 0xff]));
    await click(page, 'Button5');
    assert.deepEqual(await shown(page), expectedShown(builtinPicture));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('measured mode converts with the typed display values', async () => {
    const page = await openPage(browser, server.url);
    await page.click('#RadioGroup1Item0');
    for (const id of ['Button3', 'Button7']) assert.equal(await disabled(page, id), false);
    for (const id of ['Button10', 'Button11']) assert.equal(await disabled(page, id), true);
    const fields = { Edit5: '40', Edit6: '200', Edit7: '90', Edit4: '150', Edit8: ' 2.2 ', Edit12: '120' };
    await typeFields(page, fields);
    await click(page, 'Button7');
    assert.equal(await value(page, 'Edit4'), '100');  // capped
    // tt 100 leaves the picture as it was; then a real mix.
    assert.deepEqual(await shown(page), expectedShown(builtinPicture));
    await typeInto(page, 'Edit4', '35');
    await click(page, 'Button7');
    const expected = convert(builtinPicture, work.path('measured-add.bmp'), [
      '--model', 'measured', '--rule', 'add', '--light', '40', '200', '90', '--transparency', '35',
      '--gamma', '2.2', '2.126775', '1.970057', '--max', '61.3', '120', '11.52']);
    assert.deepEqual(await shown(page), expectedShown(expected));
    await page.click('#RadioGroup1Item1');
    assert.equal(await disabled(page, 'Button3'), true);
    assert.equal(await disabled(page, 'Button10'), false);
    await page.close();
  });

  test('the calculator gives what velmira-convert gives for one colour', async () => {
    const page = await openPage(browser, server.url);
    await click(page, 'Button8');
    assert.deepEqual([await value(page, 'Edit14'), await value(page, 'Edit15'), await value(page, 'Edit16')],
      ['255', '188', '0']);
    assert.equal(await swatch(page, 'Shape4'), '255,255,0');
    assert.equal(await swatch(page, 'Shape3'), '255,188,0');
    await typeFields(page, { Edit1: '0', Edit2: '128', Edit3: '255', Edit5: '0', Edit6: '128', Edit7: '255',
      Edit4: '25', Edit17: '10', Edit18: '$80', Edit19: '250' });
    for (const [button, rule] of [['Button8', 'multiply'], ['Button9', 'add']]) {
      await click(page, button);
      const expected = convertColour(['--rule', rule, '--filter', '0', '128', '255', '--light', '0', '128',
        '255', '--transparency', '25', '--colour', '10', '128', '250']);
      const got = [await value(page, 'Edit14'), await value(page, 'Edit15'), await value(page, 'Edit16')];
      assert.equal(got.join(' '), expected, button);
    }
    await typeFields(page, { Edit17: '256', Edit18: '0', Edit19: '0' });
    await click(page, 'Button8');
    assert.equal(await swatch(page, 'Shape4'), '0,1,0');  // the colour word 256
    await page.close();
  });

  test('every failure shows its message, closes with Enter or Escape, and the page goes on', async () => {
    const page = await openPage(browser, server.url);
    const tooLarge = work.path('too-large.bmp');
    writeFileSync(tooLarge, bmpHeader(20000, 10000));
    const notBmp = work.path('photo.bmp');
    writeFileSync(notBmp, Buffer.from('GIF89a not a bitmap at all'));
    const short = work.path('short.bmp');
    writeFileSync(short, Buffer.from('BM\x01\x02\x03\x04\x05\x06\x07\x08', 'latin1'));
    // Small files whose headers claim pictures too large: refused before decoding.
    const hugePng = work.path('huge.png');
    writeFileSync(hugePng, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      pngChunk('IHDR', Buffer.from([0, 0, 0x4e, 0x20, 0, 0, 0x27, 0x10, 8, 2, 0, 0, 0]))]));
    const hugeJpeg = work.path('huge.jpg');
    writeFileSync(hugeJpeg, Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 4, 0, 0, 0xff, 0xc0, 0, 11, 8,
      0x27, 0x10, 0x4e, 0x20, 1, 1, 0x11, 0, 0xff, 0xd9]));  // 20000 x 10000
    const hugeWebp = work.path('huge.webp');
    writeFileSync(hugeWebp, Buffer.from([...Buffer.from('RIFF'), 13, 0, 0, 0, ...Buffer.from('WEBPVP8L'),
      5, 0, 0, 0, 0x2f, 0xff, 0xff, 0xff, 0x0f, 0]));  // 16384 x 16384
    const deepPng = work.path('deep.png');
    writeFileSync(deepPng, pngFile({ width: 2, height: 2, colourType: 0, depth: 16, sample: () => [40000] }));
    const animatedPng = work.path('animated.png');
    writeFileSync(animatedPng, pngFile({ width: 2, height: 2, colourType: 0, sample: () => [9],
      extra: [['acTL', [0, 0, 0, 1, 0, 0, 0, 0]]] }));
    const cases = [
      { fields: { Edit2: 'abc' }, button: 'Button6', text: "''abc'' は整数ではありません." },
      { fields: { Edit4: 'x', Edit5: '' }, button: 'Button10', text: "'''' は整数ではありません." },
      { fields: { Edit18: 'x' }, button: 'Button8', text: "''x'' は整数ではありません." },
      { mode: 0, fields: { Edit8: 'abc' }, button: 'Button3', text: "'abc' は浮動小数点数ではありません." },
      { mode: 0, fields: { Edit9: '2,1' }, button: 'Button7', text: "'2,1' は浮動小数点数ではありません." },
      { mode: 0, fields: { Edit8: '0' }, button: 'Button3', text: '0 による浮動小数点数除算.' },
      { mode: 0, fields: { Edit11: '0' }, button: 'Button7', text: '不正な浮動小数点数演算命令.' },
      { mode: 0, fields: { Edit13: '1e400' }, button: 'Button3', text: '浮動小数点数のオーバーフロー.' },
      { fields: { Edit1: '-2147483648', Edit4: '0', Edit17: '2147483647' }, button: 'Button8',
        text: '不正な浮動小数点数演算命令.' },
      { file: notBmp, text: 'ビットマップ画像が無効です.' },
      { file: short, text: 'ストリームからの読み取りエラー.' },
      { file: tooLarge, text: '画像が大きすぎます（20000 × 10000 ピクセル）。このページで開けるのは 1 億ピクセルまでです.' },
      { file: hugePng, text: '画像が大きすぎます（20000 × 10000 ピクセル）。このページで開けるのは 1 億ピクセルまでです.' },
      { file: hugeJpeg, text: '画像が大きすぎます（20000 × 10000 ピクセル）。このページで開けるのは 1 億ピクセルまでです.' },
      { file: hugeWebp, text: '画像が大きすぎます（16384 × 16384 ピクセル）。このページで開けるのは 1 億ピクセルまでです.' },
      { file: deepPng, text: 'チャンネルが 16 ビットの画像は読み込めません.' },
      { file: animatedPng, text: '複数のフレームを持つ画像は読み込めません.' },
    ];
    let key = 'Enter';
    for (const failure of cases) {
      await typeFields(page, kDefaults);
      await page.click(failure.mode === 0 ? '#RadioGroup1Item0' : '#RadioGroup1Item1');
      await typeFields(page, failure.fields ?? {});
      if (failure.file) await loadFile(page, failure.file);
      else await click(page, failure.button);
      assert.equal(await failureText(page), failure.text);
      await closeFailure(page, key);
      key = key === 'Enter' ? 'Escape' : 'Enter';
    }
    // The calculator's failure in its input left its results alone, the swatches
    // repainted; the pictures are as at start.
    assert.equal(await value(page, 'Edit14'), '?');
    assert.deepEqual(await shown(page), expectedShown(builtinPicture));
    // And the page goes on working.
    await typeFields(page, kDefaults);
    await page.click('#RadioGroup1Item1');
    await click(page, 'Button8');
    assert.equal(await value(page, 'Edit15'), '188');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('loads BMP with the project\'s codec, PNG with the page\'s, JPEG and WebP with the browser\'s, exactly as velmira-convert reads them', async () => {
    const page = await openPage(browser, server.url);
    const pattern = writePatternBmp(work.path('pattern.bmp'), 301, 203);
    const sources = {
      bmp: pattern,
      png: convert(builtinPicture, work.path('builtin.png'), ['--transparency', '100']),
      jpeg: convert(builtinPicture, work.path('builtin.jpg'), ['--transparency', '100']),
      webp: convert(builtinPicture, work.path('builtin.webp'), ['--transparency', '100']),
    };
    const filter = ['--rule', 'add', '--light', '255', '160', '40', '--transparency', '60'];
    await typeFields(page, { Edit5: '255', Edit6: '160', Edit7: '40', Edit4: '60' });
    let dropped = false;
    for (const [format, source] of Object.entries(sources)) {
      // Every other file is dropped on the page instead of chosen.
      if (dropped) await dropFile(page, source, `dropped.${format}`);
      else await loadFile(page, source);
      dropped = !dropped;
      const unchanged = convert(source, work.path(`${format}-as-read.bmp`), ['--transparency', '100']);
      assert.deepEqual(await shown(page), expectedShown(unchanged), `${format} as loaded`);
      await click(page, 'Button11');
      const converted = convert(source, work.path(`${format}-converted.bmp`), filter);
      assert.deepEqual(await shown(page), expectedShown(converted), `${format} converted`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('reads PNG of every kind and WebP with partial alpha exactly, and saves BMP, PNG and WebP with it', async () => {
    const page = await openPage(browser, server.url);
    const downloads = work.path('downloads-alpha');
    mkdirSync(downloads);
    // Odd sizes: rows end within a byte at low depths, and interlace passes are uneven.
    const [width, height] = [37, 23];
    const rgb = (x, y) => [(x * 7 + y) & 255, (x + y * 3) & 255, (x * y) & 255];
    const palette = Array.from({ length: 16 * 3 }, (_, i) => (i * 37) & 255);
    const kinds = {
      'RGBA': { colourType: 6, sample: (x, y) => [...rgb(x, y), (x * 5 + y * 11) & 255] },
      'grey and alpha, interlaced': { colourType: 4, interlaced: true,
        sample: (x, y) => [(x * 9) & 255, (y * 13 + x) & 255] },
      'RGB with a transparent colour': { colourType: 2, extra: [['tRNS', [0, 10, 0, 20, 0, 30]]],
        sample: (x, y) => ((x + y) % 4 === 0 ? [10, 20, 30] : rgb(x, y)) },
      'RGB, interlaced, in two data chunks': { colourType: 2, interlaced: true, chunkedData: true, sample: rgb },
      '2-bit grey with a transparent grey': { colourType: 0, depth: 2, extra: [['tRNS', [0, 1]]],
        sample: (x, y) => [(x + y) & 3] },
      '1-bit grey': { colourType: 0, depth: 1, sample: (x, y) => [(x ^ y) & 1] },
      '4-bit palette with alpha': { colourType: 3, depth: 4,
        extra: [['PLTE', palette], ['tRNS', [0, 64, 128, 200, 255, 1]]], sample: (x, y) => [(x * 3 + y) & 15] },
      '8-bit palette, interlaced': { colourType: 3, interlaced: true, extra: [['PLTE', palette]],
        sample: (x, y) => [(x + y) % 16] },
    };
    const sources = Object.entries(kinds).map(([name, kind]) => {
      const path = work.path(`${name}.png`);
      writeFileSync(path, pngFile({ width, height, ...kind }));
      return [name, path];
    });
    // WebP as velmira-convert writes it with alpha (lossless), also wider
    // than one texture tile of the page's WebGL reading.
    sources.push(['WebP with alpha', convert(sources[0][1], work.path('alpha.webp'), ['--transparency', '100'])]);
    const wide = work.path('wide.png');
    writeFileSync(wide, pngFile({ width: 4100, height: 3, colourType: 6,
      sample: (x, y) => [...rgb(x, y), (x * 3 + y) & 255] }));
    sources.push(['wide WebP with alpha', convert(wide, work.path('wide.webp'), ['--transparency', '100'])]);
    const filter = ['--rule', 'add', '--light', '255', '160', '40', '--transparency', '60'];
    await typeFields(page, { Edit5: '255', Edit6: '160', Edit7: '40', Edit4: '60' });
    for (const [name, source] of sources) {
      await loadFile(page, source);
      await click(page, 'Button11');
      const saved = await save(page, 'bmp', downloads);
      const expected = convert(source, work.path(`${name}-converted.bmp`), filter);
      assert.equal(sha256(readFileSync(saved)), sha256(readFileSync(expected)), name);
      // The page's PNG and WebP, read back by velmira-convert, hold the same pixels and alpha.
      for (const format of ['png', 'webp']) {
        const written = await save(page, format, downloads);
        const back = convert(written, work.path(`${name}-back-${format}.bmp`), ['--transparency', '100']);
        assert.equal(sha256(readFileSync(back)), sha256(readFileSync(expected)), `${name} as ${format}`);
      }
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('saves WebP with its own lossless writer, every pixel as loaded, and refuses a side WebP cannot have', async () => {
    const page = await openPage(browser, server.url);
    const downloads = work.path('downloads-webp');
    mkdirSync(downloads);
    // Channel steps in Fibonacci numbers of pixels along one row, whichever
    // predictor is chosen: without a limit their codes would need 18 bits.
    // Red steps up and down by one, so that no pixel repeats the one before.
    const fibonacci = [1, 1];
    while (fibonacci.length < 19) fibonacci.push(fibonacci.at(-1) + fibonacci.at(-2));
    const steps = fibonacci.flatMap((count, step) => Array(count).fill(step))
      .sort((a, b) => ((a * 5) % 7) - ((b * 5) % 7));
    let sum = 0;
    const stepped = steps.map((step) => (sum = (sum + step) & 255));
    const cases = {
      'partly transparent': { width: 64, height: 48, colourType: 6,
        sample: (x, y) => [(x * 7 + y) & 255, (x + y * 3) & 255, (x * y) & 255, (x * 4 + y) & 255] },
      'one opaque pixel': { width: 1, height: 1, colourType: 2, sample: () => [200, 100, 7] },
      'long codes': { width: stepped.length, height: 1, colourType: 6,
        sample: (x) => [(stepped[x] + (x & 1)) & 255, stepped[x], (stepped[x] * 3) & 255, stepped[x]] },
      // Flat rows, then a line: runs across rows, and longer than one reference.
      'runs': { width: 300, height: 200, colourType: 6,
        sample: (x, y) => (y >= 30 && x === y ? [255, 0, 0, 128] : [10, 200, 30, 90]) },
    };
    for (const [name, kind] of Object.entries(cases)) {
      const source = work.path(`webp-${name}.png`);
      writeFileSync(source, pngFile(kind));
      await loadFile(page, source);
      const saved = await save(page, 'webp', downloads);
      assert.deepEqual(readFileSync(saved).subarray(12, 16), Buffer.from('VP8L'), name);
      const back = convert(saved, work.path(`webp-${name}-back.bmp`), ['--transparency', '100']);
      const expected = convert(source, work.path(`webp-${name}.bmp`), ['--transparency', '100']);
      assert.equal(sha256(readFileSync(back)), sha256(readFileSync(expected)), name);
    }
    await loadFile(page, writePatternBmp(work.path('too-wide.bmp'), 16384, 1));
    await page.select('#SaveFormat', 'webp');
    await click(page, 'Button1');
    assert.equal(await failureText(page), 'WebP の画像は 16383 × 16383 までです.');
    await closeFailure(page);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('works with the keyboard alone', async () => {
    const page = await openPage(browser, server.url);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'Button2');
    // Tab leads through the column, top to bottom, to every field and button.
    const visited = [];
    for (let i = 0; i < 45; i++) {
      await page.keyboard.press('Tab');
      visited.push(await page.evaluate(() => document.activeElement.id));
    }
    for (const id of ['Edit1', 'Edit4', 'Button6', 'Edit13', 'RadioGroup1Item1', 'Button10', 'Edit17',
      'Edit14', 'Button8', 'Button5', 'Button1', 'SaveFormat', 'Button4', 'Zoom', 'Image1View']) {
      assert.ok(visited.includes(id), `${id} is reached by Tab`);
    }
    assert.ok(!visited.includes('Button3'), 'disabled buttons are passed over');
    // Type a colour and run the calculator with Enter.
    await page.focus('#Edit18');
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('0');
    await page.focus('#Button9');
    await finishing(page, () => page.keyboard.press('Enter'));
    assert.equal(await value(page, 'Edit14'), '255');
    // The mode with the arrow keys, a failure closed with Escape, a conversion with Space.
    await page.focus('#RadioGroup1Item1');
    await page.keyboard.press('ArrowUp');
    assert.equal(await disabled(page, 'Button3'), false);
    await typeInto(page, 'Edit10', 'b');
    await page.focus('#Button3');
    await finishing(page, () => page.keyboard.press('Space'));
    assert.equal(await failureText(page), "'b' は浮動小数点数ではありません.");
    await closeFailure(page, 'Escape');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'Button3');
    await typeInto(page, 'Edit10', '1.970057');
    await page.focus('#Button3');
    await finishing(page, () => page.keyboard.press('Space'));
    const expected = convert(builtinPicture, work.path('keyboard-measured.bmp'), ['--model', 'measured']);
    assert.deepEqual(await shown(page), expectedShown(expected));
    // Load through the file chooser that Enter on Button2 opens.
    const pattern = writePatternBmp(work.path('keyboard.bmp'), 40, 30);
    await page.focus('#Button2');
    const chooser = await choosingFile(page, () => page.keyboard.press('Enter'));
    await finishing(page, () => chooser.accept([pattern]));
    assert.deepEqual(await shown(page), expectedShown(pattern));
    await page.close();
  });

  test('reflows on a narrow screen and at 200% zoom, everything within reach', async () => {
    const page = await openPage(browser, server.url, { width: 640, height: 500 });
    await page.setViewport({ width: 640, height: 500, deviceScaleFactor: 2 });
    const controls = await page.$eval('#Controls', (c) => c.getBoundingClientRect().toJSON());
    const picture = await page.$eval('#Picture', (c) => c.getBoundingClientRect().toJSON());
    assert.ok(picture.top >= controls.bottom, 'the picture goes below the column');
    const outside = await page.$$eval('#Controls > *', (all) => all
      .map((e) => [e.id, e.getBoundingClientRect()])
      .filter(([, r]) => r.width > 0 && r.right > window.innerWidth)
      .map(([id]) => id));
    assert.deepEqual(outside, []);
    await page.close();
  });

  test('opens from a folder, and asks nothing of any other place', async () => {
    const page = await browser.newPage();
    const requests = [];
    page.on('request', (request) => requests.push(request.url()));
    await page.goto(`file://${siteDir}/index.html`);
    await page.waitForSelector('body[data-ready="true"]', { timeout: 60_000 });
    await click(page, 'Button9');
    assert.equal(await value(page, 'Edit15'), '188');
    const foreign = requests.filter((url) => !/^(file|blob|data):/.test(url));
    assert.deepEqual(foreign, []);
    await page.close();
  });

  test('converts on two threads where the host isolates the page, exactly as on one', async () => {
    const isolatedServer = await startServer(siteDir, { isolated: true });
    // Large enough for both threads and for the tables of byte pairs.
    const large = writePatternBmp(work.path('threads.bmp'), 1700, 1300);
    const filter = ['--filter', '40', '200', '90', '--transparency', '35'];
    const once = convert(large, work.path('threads-once.bmp'), filter);
    const twice = convert(once, work.path('threads-twice.bmp'), filter);
    try {
      for (const [url, threads] of [[isolatedServer.url, '2'], [server.url, '1']]) {
        const page = await openPage(browser, url);
        assert.equal(await page.$eval('body', (b) => b.dataset.threads), threads);
        const downloads = work.path(`downloads-threads-${threads}`);
        mkdirSync(downloads);
        await loadFile(page, large);
        await typeFields(page, { Edit1: '40', Edit2: '200', Edit3: '90', Edit4: '35' });
        await click(page, 'Button10');
        assert.deepEqual(await shown(page), expectedShown(once), `${threads} thread(s)`);
        await click(page, 'Button10');
        assert.deepEqual(await shown(page), expectedShown(twice), `${threads} thread(s)`);
        const saved = await save(page, 'bmp', downloads);
        assert.equal(sha256(readFileSync(saved)), sha256(readFileSync(twice)), `${threads} thread(s)`);
        assert.deepEqual(page.errors, []);
        await page.close();
      }
    } finally {
      isolatedServer.close();
    }
  });

  test('shows its progress while a large picture converts', async () => {
    const page = await openPage(browser, server.url, undefined, () => {
      window.velmiraProgressDelayMs = 0;
    });
    const large = writePatternBmp(work.path('large.bmp'), 4000, 3000);
    await loadFile(page, large);
    // The indicator is watched from within the page: it may come and go
    // before a question sent after the click reaches a loaded machine's page.
    await page.evaluate(() => {
      const progress = document.getElementById('Progress');
      window.progressShown = false;
      new MutationObserver(() => { window.progressShown ||= !progress.hidden; })
        .observe(progress, { attributes: true, attributeFilter: ['hidden'] });
    });
    await finishing(page, () => page.click('#Button10'));
    assert.equal(await page.evaluate(() => window.progressShown), true, 'the progress was shown');
    assert.equal(await page.$eval('#Progress', (p) => p.hidden), true);
    const expected = convert(large, work.path('large-converted.bmp'));
    assert.deepEqual(await shown(page), expectedShown(expected));
    await page.close();
  });
});

test('the built page is there', () => {
  assert.ok(existsSync(join(siteDir, 'index.html')), `no page in ${siteDir}: build the web preset`);
});
