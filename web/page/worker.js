// The page's worker: it holds the core (VelmiraCore, the built-in picture's
// bytes and one PageForm) and runs the page's commands one at a time, in the
// order they were posted, as the window runs its handlers. Bundled after the
// core, `threadedCoreSource`, `threadWorkerSource`, `builtinPictureBase64`
// and the picture readers by web/tools/bundle-worker.mjs.
'use strict';

let core = null;
let form = null;

// The threaded core where the browser lets the page share memory (a page
// served with cross-origin isolation), else, or where it cannot start, the
// core on this thread alone. Its threads' workers load the core again from
// the same blob.
async function startThreadedCore() {
  const coreBlob = new Blob([threadedCoreSource], { type: 'text/javascript' });
  const threadScript = URL.createObjectURL(
    new Blob([threadWorkerSource], { type: 'text/javascript' }));
  importScripts(URL.createObjectURL(coreBlob));
  return VelmiraCoreThreads({ mainScriptUrlOrBlob: coreBlob, locateFile: () => threadScript });
}

async function startCore() {
  if (self.crossOriginIsolated) {
    try {
      const threaded = await startThreadedCore();
      // The core starts its second thread only with a second processor.
      return { core: threaded, threads: navigator.hardwareConcurrency > 1 ? 2 : 1 };
    } catch (error) {
      console.warn('one thread: the threaded core could not start', error);
    }
  }
  return { core: await VelmiraCore(), threads: 1 };
}

// Blobs take no view of shared memory: such bytes are copied out first.
function unshared(bytes) {
  return bytes.buffer instanceof ArrayBuffer ? bytes : bytes.slice();
}

function bytesOfBase64(text) {
  if (Uint8Array.fromBase64) return Uint8Array.fromBase64(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Hands bytes to the core through its input buffer; returns their length.
function handOver(bytes) {
  core.PageForm.input(bytes.length).set(bytes);
  return bytes.length;
}

// A buffer of the last picture shown, handed back by the page once drawn:
// the next picture of its size is copied into it. A fresh buffer of a large
// picture costs far more than the copy, page by page.
let spareBuffer = null;

// The displayed picture, copied out of the core's memory so that it can be
// handed to the page without a second copy.
function displayedPicture() {
  const shown = form.displayed();
  if (shown.failure !== undefined) {
    form.releaseBuffer();
    return { failure: shown.failure };
  }
  const size = shown.pixels.length;
  const buffer = spareBuffer?.byteLength === size ? spareBuffer : new ArrayBuffer(size);
  spareBuffer = null;
  new Uint8Array(buffer).set(shown.pixels);
  form.releaseBuffer();
  const pixels = new Uint8ClampedArray(buffer);
  return { width: shown.width, height: shown.height, alpha: shown.alpha, pixels };
}

// Decodes with the browser's decoder, the pixels exactly as stored: no
// colour conversion, no orientation, alpha straight.
function browserBitmap(bytes, type) {
  return createImageBitmap(new Blob([bytes], { type }), {
    colorSpaceConversion: 'none',
    premultiplyAlpha: 'none',
    imageOrientation: 'none',
  }).catch(() => {
    throw new PictureRefusal('undecodable');
  });
}

// The bitmap's pixels read back through a 2D canvas, as sRGB: exact for
// opaque pixels, which is all a JPEG has.
function pixelsThroughCanvas(bitmap) {
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d', { colorSpace: 'srgb', willReadFrequently: true });
  if (!context) throw new RangeError('no canvas');
  context.drawImage(bitmap, 0, 0);
  return context.getImageData(0, 0, width, height, { colorSpace: 'srgb' }).data;
}

// The bitmap's pixels through a WebGL texture, which keeps alpha straight
// (a 2D canvas premultiplies it): uploaded unchanged in tiles the texture
// size allows, read back row by row from the top. Null without WebGL 2.
function pixelsThroughWebgl(bitmap) {
  const { width, height } = bitmap;
  const gl = new OffscreenCanvas(1, 1).getContext('webgl2');
  if (!gl) return null;
  const tile = Math.min(gl.getParameter(gl.MAX_TEXTURE_SIZE), 4096);
  const pixels = new Uint8ClampedArray(width * height * 4);
  const texture = gl.createTexture();
  const framebuffer = gl.createFramebuffer();
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.bindFramebuffer(gl.FRAMEBUFFER, framebuffer);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.pixelStorei(gl.UNPACK_FLIP_Y_WEBGL, false);
  gl.pixelStorei(gl.PACK_ROW_LENGTH, width);
  for (let y = 0; y < height; y += tile) {
    for (let x = 0; x < width; x += tile) {
      const w = Math.min(tile, width - x);
      const h = Math.min(tile, height - y);
      gl.pixelStorei(gl.UNPACK_SKIP_PIXELS, x);
      gl.pixelStorei(gl.UNPACK_SKIP_ROWS, y);
      gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA8, w, h, 0, gl.RGBA, gl.UNSIGNED_BYTE, bitmap);
      gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, texture, 0);
      gl.readPixels(0, 0, w, h, gl.RGBA, gl.UNSIGNED_BYTE,
        new Uint8Array(pixels.buffer, (y * width + x) * 4));
    }
  }
  const failed = gl.getError() !== gl.NO_ERROR;
  gl.getExtension('WEBGL_lose_context')?.loseContext();
  if (failed) throw new RangeError('WebGL could not hold the picture');
  return pixels;
}

// The size from the headers, and whether the file has alpha; a picture too
// large for the page is refused before any decoding.
function checkedHeader(bytes, type) {
  const size = type === 'image/png' ? pngSize(bytes)
    : type === 'image/jpeg' ? jpegHeader(bytes) : webpHeader(bytes);
  if (size) {
    const tooLarge = core.tooLargeMessage(size.width, size.height);
    if (tooLarge) throw new PictureRefusal({ message: tooLarge });
  }
  return type === 'image/png' ? pngHeader(bytes) : size;
}

// PNG decoded here; JPEG and WebP by the browser, WebP read back through
// WebGL so that partly transparent pixels stay exact.
async function decodePicture(bytes, type) {
  const header = checkedHeader(bytes, type);
  if (type === 'image/png') return decodePng(header);
  if (!header) throw new PictureRefusal('undecodable');
  const bitmap = await browserBitmap(bytes, type);
  try {
    const { width, height } = bitmap;
    if (width !== header.width || height !== header.height) throw new PictureRefusal('undecodable');
    const data = (type === 'image/webp' && pixelsThroughWebgl(bitmap)) || pixelsThroughCanvas(bitmap);
    return { width, height, alpha: header.alpha, data };
  } finally {
    bitmap.close();
  }
}

function refusalMessage(refusal) {
  if (typeof refusal.reason === 'object') return refusal.reason.message;
  if (refusal.reason === 'sixteenBit') return core.sixteenBitMessage();
  if (refusal.reason === 'severalFrames') return core.severalFramesMessage();
  return core.undecodableMessage();
}

async function load(name, buffer) {
  if (buffer === null) {
    return { texts: [], swatches: [], pictureShown: false, failure: core.cannotOpenMessage(name) };
  }
  const bytes = new Uint8Array(buffer);
  const type = pictureType(bytes);
  if (!type) {
    handOver(bytes);
    return form.loadFile(name);
  }
  let decoded;
  try {
    decoded = await decodePicture(bytes, type);
  } catch (error) {
    if (!(error instanceof PictureRefusal)) throw error;
    return { texts: [], swatches: [], pictureShown: false, failure: refusalMessage(error) };
  }
  handOver(decoded.data);
  return form.loadPixels(decoded.width, decoded.height, decoded.alpha);
}

const kJpegEncoding = { type: 'image/jpeg', quality: 0.92 };

// The displayed picture as a file: BMP by the project's writer, the very
// bytes the window saves (or velmira-convert, for a picture with alpha);
// PNG and lossless WebP by the page's own writers; JPEG by the browser's
// encoder.
async function save(format) {
  if (format === 'bmp') {
    const saved = form.saveBmp();
    if (saved.failure !== undefined) return { failure: saved.failure };
    const blob = new Blob([unshared(saved.bytes)], { type: 'image/bmp' });
    form.releaseBuffer();
    return { blob };
  }
  const picture = displayedPicture();
  if (picture.failure !== undefined) return picture;
  if (picture.width === 0 || picture.height === 0) return { blob: new Blob([]) };
  if (format === 'png') return { blob: await encodePng(picture) };
  if (format === 'webp') {
    if (!fitsWebp(picture.width, picture.height)) {
      return { failure: core.tooLargeForWebpMessage(kWebpLargestSide) };
    }
    return { blob: encodeWebp(picture) };
  }
  const canvas = new OffscreenCanvas(picture.width, picture.height);
  const context = canvas.getContext('2d', { colorSpace: 'srgb' });
  if (!context) return { failure: core.outOfMemoryMessage() };
  context.putImageData(new ImageData(picture.pixels, picture.width, picture.height), 0, 0);
  return { blob: await canvas.convertToBlob(kJpegEncoding) };
}

async function handle(message) {
  switch (message.kind) {
    case 'start': {
      const started = await startCore();
      core = started.core;
      form = new core.PageForm(handOver(bytesOfBase64(builtinPictureBase64)));
      const outcome = form.run('FormCreate', message.fields, message.decimalSeparator);
      outcome.pictureShown = true;  // the built-in picture, shown at start
      outcome.threads = started.threads;
      return outcome;
    }
    case 'command':
      return form.run(message.handler, message.fields, message.decimalSeparator);
    case 'load':
      return load(message.name, message.bytes);
    case 'save':
      return save(message.format);
    default:
      throw new Error(`unknown message ${message.kind}`);
  }
}

// Messages wait for the one before them: the page's commands never overlap.
let queue = Promise.resolve();

self.onmessage = (event) => {
  const message = event.data;
  if (message.kind === 'spare') {  // no reply: the page only hands it back
    spareBuffer = message.buffer;
    return;
  }
  queue = queue.then(async () => {
    const started = performance.now();
    let reply;
    try {
      reply = await handle(message);
    } catch (error) {
      // Memory running out in the browser's own code (a RangeError), or a
      // fault of the page itself: the page goes on either way.
      const text = core ? core.outOfMemoryMessage() : String(error);
      reply = { texts: [], swatches: [], pictureShown: false, failure: text };
      console.error(error);
    }
    const result = { id: message.id, outcome: reply, milliseconds: performance.now() - started };
    const transfer = [];
    if (reply && reply.pictureShown) {
      const picture = displayedPicture();
      result.picture = picture;
      if (picture.pixels) transfer.push(picture.pixels.buffer);
      else if (picture.failure !== undefined && reply.failure === undefined) {
        reply.failure = picture.failure;
      }
    }
    self.postMessage(result, transfer);
  });
};
