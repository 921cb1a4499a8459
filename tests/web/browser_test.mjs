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

import { answer, followLog, launchBrowser, screenText, setUpBrowserTest, stopNode, waitForScreen } from './browser_kit.mjs';

const build = process.argv[2];
const { puppeteer, artefacts, scratch, game, home } = await setUpBrowserTest(build, 'sabrewake-browser-');
// What chromium would make in the account's own home; none may appear.
const homeFiles = ['.config/chromium', '.cache/chromium', '.cache/dconf', '.pki'].map((name) => path.join(os.homedir(), name));
const homeFilesBefore = homeFiles.filter((file) => fs.existsSync(file));

const node = spawn(path.join(build, 'sabrnode'), ['--port', '0', '--web-port', '0', '--game-dir', game],
  { env: { PATH: '/usr/bin:/bin', TZ: 'UTC', LANG: 'C' }, stdio: ['ignore', 'pipe', 'inherit'] });
const waitForLog = followLog(node);
const statusOf = (page) => page.$eval('#status', (status) => status.textContent);

let browser;
let failed = false;
try {
  const [, url] = await waitForLog(/the web page at (http:\/\/127\.0\.0\.1:\d+\/)/);
  browser = await launchBrowser(puppeteer, scratch, home);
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
  // On the phone a row of touch keys stands under the terminal, and all of
  // it, with the status line, fits the screen; the status line's text is in
  // proportion to the terminal's rows.
  const layout = await phone.evaluate(() => {
    const box = (id) => {
      const { top, bottom, height } = document.getElementById(id).getBoundingClientRect();
      return { top, bottom, height };
    };
    const row = document.querySelector('.xterm-rows > div').getBoundingClientRect().height;
    return { keys: box('keys'), screen: box('screen'), bar: box('bar'), row,
      status: parseFloat(getComputedStyle(document.getElementById('status')).fontSize) };
  });
  assert.ok(layout.keys.height > 0, 'no touch keys on the phone');
  assert.ok(layout.keys.top >= layout.screen.bottom, 'the touch keys overlap the terminal');
  assert.ok(layout.bar.bottom <= 844, `the status line ends at ${layout.bar.bottom} on an 844-pixel screen`);
  assert.ok(layout.status <= Math.max(10, layout.row), `status text ${layout.status}px against rows of ${layout.row}px`);
  // The touch keys type into the game: Y and Enter as a first name, N and
  // Enter as a last one, and N again declines to register.
  await phone.tap('#keys button[data-keys="y"]');
  await phone.tap('#enter-key');
  await waitForScreen(phone, 'Last name:');
  await phone.tap('#keys button[data-keys="n"]');
  await phone.tap('#enter-key');
  await waitForScreen(phone, 'y n is not known here. Register as a new caller? (y/N)');
  // The digits come on demand.
  assert.equal(await phone.$eval('#digits', (row) => row.hidden), true);
  await phone.tap('#digits-toggle');
  assert.equal(await phone.$eval('#digits', (row) => row.hidden), false);
  await phone.screenshot({ path: path.join(artefacts, 'browser-phone-keys.png') });
  // On its side the phone's terminal takes the width beside the keys.
  await phone.setViewport({ width: 844, height: 390, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
  await phone.waitForFunction(() => document.getElementById('keys').getBoundingClientRect().left >
    document.getElementById('screen').getBoundingClientRect().right - 1);
  const wide = await phone.$eval('#screen', (screen) => screen.getBoundingClientRect().bottom);
  assert.ok(wide <= 390, `the terminal ends at ${wide} on a 390-pixel-high screen`);
  await phone.screenshot({ path: path.join(artefacts, 'browser-phone-landscape.png') });
  // The page's icon is the node's own.
  const icon = await phone.evaluate(async () => {
    const answer = await fetch('/favicon.ico');
    return { status: answer.status, size: (await answer.arrayBuffer()).byteLength };
  });
  assert.deepEqual(icon, { status: 200, size: fs.statSync(path.join(build, 'web', 'favicon.ico')).size });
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
  await stopNode(node);
  fs.rmSync(scratch, { recursive: true, force: true });
}
const leftInHome = homeFiles.filter((file) => fs.existsSync(file) && !homeFilesBefore.includes(file));
if (leftInHome.length > 0) {
  console.error(`the browser left files outside its scratch folder: ${leftInHome.join(', ')}`);
  failed = true;
}
process.exit(failed ? 1 : 0);
