// The page's own part: it shows what the worker's commands leave, and hands
// the fields' texts, the files and the clicks to the worker, which holds the
// core. Everything stays in this browser: no request leaves the page.
'use strict';

const kFieldNames = Array.from({ length: 19 }, (_, i) => `Edit${i + 1}`);
// The window's buttons and the handlers the worker runs for them. Load, Save,
// the mode choice and Close are the page's own (they need the browser).
const kCommandButtons = {
  Button6: 'Button6Click',
  Button8: 'Button8Click',
  Button9: 'Button9Click',
  Button5: 'Button5Click',
  Button10: 'Button10Click',
  Button11: 'Button11Click',
  Button3: 'Button3Click',
  Button7: 'Button7Click',
};
const kSaveExtensions = { bmp: 'bmp', png: 'png', jpeg: 'jpg', webp: 'webp' };
const kSwatchNames = {
  Shape1: '乗算フィルターの色',
  Shape2: '加算フィルターの色',
  Shape4: '単発変換の元の色',
  Shape3: '単発変換の結果の色',
};
// A command that takes longer than this shows the progress indicator. The
// tests set velmiraProgressDelayMs to 0 before the page starts, as a loaded
// machine's timing cannot tell them whether a command took this long.
const kProgressDelayMs = window.velmiraProgressDelayMs ?? 150;

const byId = (id) => document.getElementById(id);
// Measured for the README: page opened to built-in picture on screen, and
// the last command's time in the worker.
const timings = (window.velmiraTimings = {});

// The decimal separator of the user's regional settings: the browser's language.
const decimalSeparator =
  new Intl.NumberFormat(navigator.language).formatToParts(1.5).find((p) => p.type === 'decimal')
    ?.value ?? '.';

function fieldTexts() {
  const texts = {};
  for (const name of kFieldNames) texts[name] = byId(name).value;
  return texts;
}

// --- The worker -------------------------------------------------------------

// Started from a blob: a page opened from a folder may load no worker script.
const worker = new Worker(
  URL.createObjectURL(new Blob([velmiraWorkerSource], { type: 'text/javascript' })));
const pending = new Map();
let nextId = 1;

worker.onmessage = (event) => {
  const reply = event.data;
  const waiting = pending.get(reply.id);
  pending.delete(reply.id);
  waiting(reply);
};

let busyCount = 0;
let progressTimer = null;

function setBusy(busy) {
  busyCount += busy ? 1 : -1;
  document.body.setAttribute('aria-busy', busyCount > 0 ? 'true' : 'false');
  if (busyCount > 0 && progressTimer === null) {
    progressTimer = setTimeout(() => { byId('Progress').hidden = false; }, kProgressDelayMs);
  } else if (busyCount === 0) {
    clearTimeout(progressTimer);
    progressTimer = null;
    byId('Progress').hidden = true;
  }
}

function post(message, transfer = []) {
  const id = nextId++;
  setBusy(true);
  return new Promise((resolve) => {
    pending.set(id, (reply) => {
      setBusy(false);
      resolve(reply);
    });
    worker.postMessage({ ...message, id }, transfer);
  });
}

// --- What a command leaves --------------------------------------------------

function paintSwatch(name, word) {
  const red = word & 0xff;
  const green = (word >>> 8) & 0xff;
  const blue = (word >>> 16) & 0xff;
  const swatch = byId(name);
  swatch.style.backgroundColor = `rgb(${red}, ${green}, ${blue})`;
  swatch.dataset.colour = `${red},${green},${blue}`;
  swatch.setAttribute('aria-label', `${kSwatchNames[name]}: 赤 ${red}、緑 ${green}、青 ${blue}`);
}

// The canvas is sized again only for a picture of another size: sizing
// makes it a fresh buffer. The pixels' buffer goes back to the worker for
// the next picture.
function showPicture(picture) {
  const canvas = byId('Image1');
  if (canvas.width !== picture.width || canvas.height !== picture.height) {
    canvas.width = picture.width;
    canvas.height = picture.height;
  }
  if (picture.width > 0 && picture.height > 0) {
    const context = canvas.getContext('2d', { colorSpace: 'srgb' });
    context.putImageData(new ImageData(picture.pixels, picture.width, picture.height), 0, 0);
    worker.postMessage({ kind: 'spare', buffer: picture.pixels.buffer }, [picture.pixels.buffer]);
  }
  applyZoom();
}

const failureDialog = byId('FailureDialog');

// The failure box: modal, closed by OK, Enter or Escape; the page goes on in
// the state the command left, with the focus where it was.
function showFailure(text) {
  return new Promise((resolve) => {
    const focused = document.activeElement;
    byId('FailureText').textContent = text;
    failureDialog.addEventListener('close', () => {
      if (focused && focused !== document.body) focused.focus();
      resolve();
    }, { once: true });
    failureDialog.showModal();
    byId('FailureOk').focus();
  });
}

async function apply(reply) {
  const { outcome } = reply;
  for (const [field, text] of outcome.texts) byId(field).value = text;
  for (const [swatch, word] of outcome.swatches) paintSwatch(swatch, word);
  if (reply.picture && reply.picture.pixels) showPicture(reply.picture);
  timings.lastCommandMs = reply.milliseconds;
  if (outcome.failure !== undefined) await showFailure(outcome.failure);
}

// --- Commands -------------------------------------------------------------

// One command at a time, as in the window: a click while one runs waits.
// Each finished command counts in data-done, for whoever waits on the page.
let running = Promise.resolve();
let doneCount = 0;
function enqueue(work) {
  const counted = async () => {
    try {
      await work();
    } finally {
      document.body.dataset.done = String(++doneCount);
    }
  };
  running = running.then(counted, counted);
  return running;
}

function runCommand(handler) {
  return enqueue(async () => {
    await apply(await post({ kind: 'command', handler, fields: fieldTexts(), decimalSeparator }));
  });
}

let loadedName = 'velmira';

function loadFile(file) {
  return enqueue(async () => {
    let bytes = null;
    try {
      bytes = await file.arrayBuffer();
    } catch {
      // The browser could not read it (gone, or no access): the worker says so.
    }
    const reply = await post({ kind: 'load', name: file.name, bytes }, bytes ? [bytes] : []);
    if (reply.outcome.failure === undefined) loadedName = file.name.replace(/\.[^.]*$/, '') || 'velmira';
    await apply(reply);
  });
}

function save() {
  return enqueue(async () => {
    const format = byId('SaveFormat').value;
    const reply = await post({ kind: 'save', format });
    const { outcome } = reply;
    if (outcome.failure !== undefined) {
      await showFailure(outcome.failure);
      return;
    }
    const link = document.createElement('a');
    link.href = URL.createObjectURL(outcome.blob);
    link.download = `${loadedName}.${kSaveExtensions[format]}`;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60_000);
  });
}

// RadioGroup1Click: the mode is only which conversion buttons are enabled.
function radioGroup1Click() {
  const item = document.querySelector('input[name="RadioGroup1"]:checked');
  if (!item) return;
  const measured = item.value === '0';
  byId('Button3').disabled = !measured;
  byId('Button7').disabled = !measured;
  byId('Button10').disabled = measured;
  byId('Button11').disabled = measured;
}

// Close: the page ends as the window does, without a question; a browser
// that keeps the tab open is shown an empty page.
function close() {
  window.close();
  setTimeout(() => location.replace('about:blank'), 100);
}

// --- The view ---------------------------------------------------------------

function applyZoom() {
  const canvas = byId('Image1');
  const view = byId('Image1View');
  const choice = byId('Zoom').value;
  let scale = Number(choice);
  if (choice === 'fit') {
    scale = canvas.width && canvas.height
      ? Math.min(1, view.clientWidth / canvas.width, view.clientHeight / canvas.height)
      : 1;
  }
  canvas.style.width = `${canvas.width * scale}px`;
  canvas.style.height = `${canvas.height * scale}px`;
  canvas.classList.toggle('magnified', scale > 1);
}

// --- Wiring ---------------------------------------------------------------

for (const [button, handler] of Object.entries(kCommandButtons)) {
  byId(button).addEventListener('click', () => runCommand(handler));
}
byId('Button2').addEventListener('click', () => byId('OpenDialog1').click());
byId('OpenDialog1').addEventListener('change', (event) => {
  const [file] = event.target.files;
  event.target.value = '';
  if (file) loadFile(file);
});
byId('Button1').addEventListener('click', save);
byId('Button4').addEventListener('click', close);
for (const item of document.querySelectorAll('input[name="RadioGroup1"]')) {
  item.addEventListener('change', radioGroup1Click);
}
byId('Zoom').addEventListener('change', applyZoom);
window.addEventListener('resize', () => { if (byId('Zoom').value === 'fit') applyZoom(); });

// A file dropped anywhere on the page is loaded as if chosen in OpenDialog1.
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const [file] = event.dataTransfer.files;
  if (file) loadFile(file);
});

for (const name of Object.keys(kSwatchNames)) paintSwatch(name, 0xffffff);

// FormCreate: the worker reads the built-in picture and runs the capture.
enqueue(async () => {
  const reply = await post({ kind: 'start', fields: fieldTexts(), decimalSeparator });
  await apply(reply);
  timings.builtinShownMs = performance.now();
  document.body.dataset.threads = String(reply.outcome.threads);  // how many convert
  document.body.dataset.ready = 'true';
});
byId('Button2').focus();
