// The browser page end to end, in Debian's chromium through puppeteer-core:
// the real sabrnode and game behind it, a caller who registers, enrols and
// reaches the command menu by typing into the page, the terminal's text
// read from the page, a screenshot kept, a second tab that finds the line
// busy on a phone's screen, and the first tab closed as a player closes it.
// Usage: node browser_test.mjs BUILD-DIR; exit 77 (skipped) where chromium
// is not installed.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const Chromium = '/usr/bin/chromium';
const build = process.argv[2];
if (!fs.existsSync(Chromium)) {
  console.log(`SKIPPED: ${Chromium} is not installed (scripts/install-deps.sh installs Debian's chromium where it can)`);
  process.exit(77);
}
const { default: puppeteer } = await import('puppeteer-core');

const artefacts = path.join(build, 'test-artifacts');
fs.mkdirSync(artefacts, { recursive: true });
const game = fs.mkdtempSync(path.join(os.tmpdir(), 'sabrewake-browser-'));

// The node's log on its standard output, and waits for a line of it.
let log = '';
const node = spawn(path.join(build, 'sabrnode'), ['--port', '0', '--web-port', '0', '--game-dir', game],
  { env: { PATH: '/usr/bin:/bin', TZ: 'UTC', LANG: 'C' }, stdio: ['ignore', 'pipe', 'inherit'] });
node.stdout.on('data', (data) => { log += data; });
async function waitForLog(pattern, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = log.match(pattern);
    if (found)
      return found;
    if (Date.now() > deadline)
      throw new Error(`the node's log did not show ${pattern}:\n${log}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

// The terminal's rows as the page shows them.
function screenText(page) {
  return page.$$eval('.xterm-rows > div', (rows) => rows.map((row) => row.textContent.replace(/\u00a0/g, ' ')));
}
async function waitForScreen(page, text, timeoutMs = 15000) {
  try {
    await page.waitForFunction((wanted) => [...document.querySelectorAll('.xterm-rows > div')]
      .some((row) => row.textContent.replace(/\u00a0/g, ' ').includes(wanted)), { timeout: timeoutMs, polling: 20 }, text);
  } catch (error) {
    throw new Error(`the page did not show "${text}"; it shows:\n${(await screenText(page)).join('\n')}`);
  }
}
// Waits for the prompt, then types the keys; Enter where the text ends in \r.
async function answer(page, prompt, keys) {
  await waitForScreen(page, prompt);
  const enter = keys.endsWith('\r');
  await page.keyboard.type(enter ? keys.slice(0, -1) : keys);
  if (enter)
    await page.keyboard.press('Enter');
}
const statusOf = (page) => page.$eval('#status', (status) => status.textContent);

let browser;
let failed = false;
try {
  const [, url] = await waitForLog(/the web page at (http:\/\/127\.0\.0\.1:\d+\/)/);
  // As root, chromium runs only without its sandbox.
  browser = await puppeteer.launch({
    executablePath: Chromium,
    headless: true,
    args: process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
  const page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768 });
  const requests = [];
  page.on('request', (request) => requests.push(request.url()));
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('status').textContent === 'Connected');
  await page.click('#terminal');

  await answer(page, 'First name:', 'Anne\r');
  await answer(page, 'Last name:', 'Bonny\r');
  await answer(page, 'Register as a new caller? (y/N)', 'y');
  await answer(page, 'Choose a password', 'revenge-1720\r');
  await answer(page, 'Type it again:', 'revenge-1720\r');
  await answer(page, 'Press <RETURN> to continue...', '\r');
  // The banner's double lines in the page's font, as UTF-8 brought them.
  await waitForScreen(page, '\u2554\u2550\u2550\u2550');
  await answer(page, 'Enter an alias:', 'Calico\r');
  await answer(page, 'Enter a name for your ship:', 'Ranger\r');
  await answer(page, 'Would you like to play the lottery? Y/n:', 'n');
  await waitForScreen(page, 'Your command, Captain:');
  const menu = (await screenText(page)).join('\n');
  assert.match(menu, /Sabrewake Command Menu/);
  assert.match(menu, /Calico Commanding The Ranger/);
  assert.match(menu, /Q> QUIT the game/);
  assert.equal((await screenText(page)).length, 25);
  await page.screenshot({ path: path.join(artefacts, 'browser-command-menu.png') });
  console.log(`screenshot: ${path.join(artefacts, 'browser-command-menu.png')}`);
  // The map's blinking X (the caller's ship): drawn in bright white, then
  // in the background's black, then in white again.
  await page.keyboard.type('v');
  await waitForScreen(page, '|X|');
  const shades = new Set();
  for (let sample = 0; sample < 30; sample++) {
    for (const shade of await page.$$eval('.xterm-rows span', (spans) => spans
      .filter((span) => span.textContent === 'X')
      .map((span) => span.style.color || [...span.classList].find((name) => name.startsWith('xterm-fg-')))))
      shades.add(shade);
    await new Promise((resolve) => setTimeout(resolve, 40));
  }
  assert.deepEqual([...shades].sort(), ['rgb(0, 0, 0)', 'xterm-fg-15']);
  await answer(page, 'Press <RETURN> to continue...', '\r');
  await waitForScreen(page, 'Your command, Captain:');
  // The cursor keys as the browser's terminal sends them: Home passes
  // unseen, Up sails north.
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowUp');
  await waitForScreen(page, 'Moving NORTH...');
  await waitForScreen(page, 'Location:2,1');
  assert.ok(!(await screenText(page)).some((row) => row.includes('[H') || row.includes('[A')));
  // Nothing of the page came from another site.
  const origin = new URL(url).origin;
  assert.deepEqual(requests.filter((request) => new URL(request).origin !== origin), []);
  assert.ok(requests.some((request) => request.endsWith('/font/DejaVuSansMono.ttf')));

  // A second tab, on a phone's screen, finds the only line busy; the
  // terminal is scaled to the screen, not re-flowed.
  const phone = await browser.newPage();
  await phone.setViewport({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.goto(url);
  await phone.waitForFunction(() => document.getElementById('status').className === 'busy');
  assert.equal(await statusOf(phone), 'Line busy: Every line is busy. Please call again later.');
  await waitForScreen(phone, 'Every line is busy. Please call again later.');
  const fitted = await phone.$eval('#screen', (screen) => screen.getBoundingClientRect().width);
  assert.ok(fitted <= 390, `the terminal is ${fitted} pixels wide on a 390-pixel screen`);
  assert.equal((await screenText(phone)).length, 25);
  assert.equal(await phone.$eval('#reconnect', (button) => button.disabled), false);
  await phone.screenshot({ path: path.join(artefacts, 'browser-phone-busy.png') });

  // The player closes the first tab: the carrier drops, the game saves the
  // player and ends with exit code 1.
  const closed = Date.now();
  await page.close();
  const [ending] = await waitForLog(/line 1 "Anne Bonny" from 127\.0\.0\.1 \(web\) minutes \d+ exit \d+/);
  console.log(`the game ended ${Date.now() - closed} ms after the tab closed: ${ending}`);
  assert.match(ending, / exit 1$/);
  const users = fs.readFileSync(path.join(game, 'SABR.usr'));
  assert.equal(users.length, 120);
  assert.equal(users.subarray(1, 1 + users[0]).toString('latin1'), 'Anne Bonny');
  assert.equal(users.subarray(37, 37 + users[36]).toString('latin1'), 'Calico');
  assert.equal(users.subarray(58, 58 + users[57]).toString('latin1'), 'Ranger');

  // The line is free: Reconnect on the phone calls again.
  await phone.click('#reconnect');
  await phone.waitForFunction(() => document.getElementById('status').textContent === 'Connected');
  await waitForScreen(phone, 'First name:');
  // The node stops: the page says why the call ended.
  node.kill('SIGTERM');
  await phone.waitForFunction(() => document.getElementById('status').className === 'ended');
  assert.equal(await statusOf(phone), 'Call ended: the node is closing');
  await waitForScreen(phone, 'The node is closing. Goodbye.');
  console.log('browser test: passed');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (browser)
    await browser.close();
  if (node.exitCode === null && node.signalCode === null) {
    node.kill('SIGTERM');
    await new Promise((resolve) => node.once('exit', resolve));
  }
  fs.rmSync(game, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
