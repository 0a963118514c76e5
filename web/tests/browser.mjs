// The page in the system's Chromium, headless, driven over DevTools, served
// from a static server on the loopback interface. Nothing reaches the network.
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve } from 'node:path';
import puppeteer from 'puppeteer-core';

const here = new URL('.', import.meta.url).pathname;
// The built page: VELMIRA_SITE, else the web preset's build.
export const siteDir = resolve(process.env.VELMIRA_SITE ?? join(here, '../../build/web/web/site'));
const browserPath = process.env.VELMIRA_CHROMIUM ?? '/usr/bin/chromium';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
};

// What a host sends to have the browser isolate the page, which lets it
// share memory between threads.
const kIsolation = {
  'cross-origin-opener-policy': 'same-origin',
  'cross-origin-embedder-policy': 'require-corp',
};

// A static host: files of the site, nothing else; with `isolated`, sent as
// a host that isolates its pages sends them.
export async function startServer(root = siteDir, { isolated = false } = {}) {
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path === '/' ? 'index.html' : path));
    if (!file.startsWith(root) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {
      'content-type': kTypes[extname(file)] ?? 'application/octet-stream',
      ...(isolated ? kIsolation : {}),
    });
    response.end(readFileSync(file));
  });
  await new Promise((done) => server.listen(0, '127.0.0.1', done));
  return { url: `http://127.0.0.1:${server.address().port}/`, close: () => server.close() };
}

export async function launchBrowser() {
  const profile = mkdtempSync(join(tmpdir(), 'velmira-chromium-'));
  const browser = await puppeteer.launch({
    executablePath: browserPath,
    headless: true,
    args: [
      '--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      `--user-data-dir=${profile}`,
    ],
  });
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    rmSync(profile, { recursive: true, force: true });
  };
  return browser;
}

// A fresh page with the built-in picture on screen. Page errors fail the test.
// `beforeStart`, if given, runs in the page before its own scripts.
export async function openPage(browser, url, { width = 1600, height = 1000 } = {}, beforeStart) {
  const page = await browser.newPage();
  if (beforeStart) await page.evaluateOnNewDocument(beforeStart);
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  page.errors = errors;
  await page.setViewport({ width, height });
  // A tab behind others runs its timers late and opens no file chooser.
  await page.bringToFront();
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 60_000 });
  return page;
}
