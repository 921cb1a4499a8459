// The sysop's web console end to end, in Debian's chromium through
// puppeteer-core: the real sabrnode and game, a caller who plays to the
// command menu in a tab of the caller's page, a registered caller who is no
// sysop refused the sysop's page and its WebSocket, and the sysop who logs
// on, watches the caller's line (the menu at once from the kept screen),
// types a key the game answers, hangs the caller up and removes the player.
// Screenshots go to build/test-artifacts/.
// Usage: node sysop_browser_test.mjs BUILD-DIR; exit 77 (skipped) where
// chromium is not installed.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { answer, followLog, launchBrowser, setUpBrowserTest, stopNode, waitForScreen } from './browser_kit.mjs';

const build = process.argv[2];
const { puppeteer, artefacts, scratch, game, home } = await setUpBrowserTest(build, 'sabrewake-sysop-browser-');
const environment = { PATH: '/usr/bin:/bin', TZ: 'UTC', LANG: 'C' };
const sabrnode = path.join(build, 'sabrnode');

// The sysop's own registration and mark, as the sysop makes them in a shell;
// the non-sysop registers as a caller does.
function nodeCommand(args, input = '') {
  const done = spawnSync(sabrnode, ['--game-dir', game, ...args], { env: environment, input });
  assert.equal(done.status, 0, `sabrnode ${args.join(' ')}: ${done.stderr}`);
  return done.stdout.toString();
}
nodeCommand(['--add-caller', 'Anne Bonny'], 'plunder-1720\nplunder-1720\n');
nodeCommand(['--add-caller', 'Mary Read'], 'cutlass-1721\ncutlass-1721\n');
assert.equal(nodeCommand(['--mark-sysop', 'anne bonny']), 'Anne Bonny may log on to the web console as a sysop\n');

const node = spawn(sabrnode, ['--port', '0', '--web-port', '0', '--lines', '2', '--game-dir', game],
  { env: environment, stdio: ['ignore', 'pipe', 'inherit'] });
const waitForLog = followLog(node);

// The sysop's page and its WebSocket as a page of the node sees them.
function sysopReach(page) {
  return page.evaluate(async () => {
    const answer = await fetch('/sysop.html');
    const socket = await new Promise((resolve) => {
      const link = new WebSocket(`ws://${window.location.host}/sysop/console`, 'sabrewake-sysop');
      link.onopen = () => { link.close(); resolve('open'); };
      link.onerror = () => resolve('refused');
    });
    return { page: answer.status, socket };
  });
}
// Fills in the logon form; submits it unless told to leave that to the test.
async function logOn(page, url, first, last, password, submit = true) {
  await page.goto(`${url}logon.html`);
  await page.type('#first', first);
  await page.type('#last', last);
  await page.type('#password', password);
  if (submit)
    await page.click('#submit');
}

let browser;
let failed = false;
try {
  const [, url] = await waitForLog(/the web page at (http:\/\/127\.0\.0\.1:\d+\/)/);
  browser = await launchBrowser(puppeteer, scratch, home);

  // The caller plays to the command menu on the caller's page.
  const callerContext = await browser.createBrowserContext();
  const caller = await callerContext.newPage();
  await caller.setViewport({ width: 1024, height: 768 });
  await caller.goto(url);
  await caller.waitForFunction(() => document.getElementById('status').textContent === 'Connected');
  await caller.click('#terminal');
  await answer(caller, 'First name:', 'Jack\r');
  await answer(caller, 'Last name:', 'Rackham\r');
  await answer(caller, 'Register as a new caller? (y/N)', 'y');
  await answer(caller, 'Choose a password', 'calico-1720\r');
  await answer(caller, 'Type it again:', 'calico-1720\r');
  await answer(caller, 'Press <RETURN> to continue...', '\r');
  await answer(caller, 'Enter an alias:', 'Calico\r');
  await answer(caller, 'Enter a name for your ship:', 'Ranger\r');
  await answer(caller, 'Would you like to play the lottery? Y/n:', 'n');
  await waitForScreen(caller, 'Your command, Captain:');

  // A registered caller with the right password who is no sysop: refused
  // the logon, the page and the console's WebSocket; so is nobody at all.
  const strangerContext = await browser.createBrowserContext();
  const stranger = await strangerContext.newPage();
  await logOn(stranger, url, 'Mary', 'Read', 'cutlass-1721');
  await stranger.waitForFunction(() => document.getElementById('answer').textContent.startsWith('Refused'));
  assert.equal(await stranger.$eval('#answer', (text) => text.textContent), 'Refused: no sysop of that name and password');
  assert.deepEqual(await strangerContext.cookies(), []);
  assert.deepEqual(await sysopReach(stranger), { page: 403, socket: 'refused' });
  const direct = await stranger.goto(`${url}sysop.html`);
  assert.equal(direct.status(), 403);
  await stranger.screenshot({ path: path.join(artefacts, 'sysop-refused.png') });
  await waitForLog(/web: 127\.0\.0\.1 refused the sysop's logon as "Mary Read"/);
  await waitForLog(/web: 127\.0\.0\.1 refused: the sysop's console without a sysop's logon/);

  // The sysop logs on: a session cookie the page's scripts cannot read.
  const sysopContext = await browser.createBrowserContext();
  const sysop = await sysopContext.newPage();
  await sysop.setViewport({ width: 1280, height: 1100 });
  sysop.on('dialog', (dialog) => dialog.accept());
  const requests = [];
  sysop.on('request', (request) => requests.push(request.url()));
  await logOn(sysop, url, 'Anne', 'Bonny', 'plunder-1720', false);
  await Promise.all([sysop.waitForNavigation(), sysop.click('#submit')]);
  assert.equal(new URL(sysop.url()).pathname, '/sysop.html');
  await sysop.waitForFunction(() => document.getElementById('status').textContent === 'Connected');
  const [cookie] = await sysopContext.cookies();
  assert.equal(cookie.name, 'sabrnode-sysop');
  assert.equal(cookie.httpOnly, true);
  assert.equal(cookie.sameSite, 'Strict');
  assert.equal(cookie.secure, false); // no TLS proxy in front of this node
  assert.equal(await sysop.evaluate(() => document.cookie), '');
  await waitForLog(/web: the sysop Anne Bonny logged on to the web console from 127\.0\.0\.1/);

  // The pictures from the game's files as they stand: the caller's ship on
  // its square, the treasure ships not taken, the Armada of the day file;
  // the caller in the top ten.
  await sysop.waitForSelector('#sea rect.armada');
  const player = fs.readFileSync(path.join(game, 'SABR.usr'));
  const ships = fs.readFileSync(path.join(game, 'sabrship.dat'));
  const treasureSquares = new Set();
  for (let ship = 0; ship < 10; ship++) {
    if (ships[ship * 7 + 4] === 0)
      treasureSquares.add(`${ships.readInt16LE(ship * 7)},${ships.readInt16LE(ship * 7 + 2)}`);
  }
  const [armadaX, armadaY] = fs.readFileSync(path.join(game, 'SABR.DAY'), 'latin1').split('\r\n').slice(4, 6).map(Number);
  const sea = await sysop.evaluate(() => {
    const squareOf = (element) => {
      const box = element.getBBox();
      return [...document.querySelectorAll('#sea rect[data-square]')].find((square) => {
        const outer = square.getBBox();
        return box.x >= outer.x && box.x < outer.x + outer.width && box.y >= outer.y && box.y < outer.y + outer.height;
      }).dataset.square;
    };
    return {
      squares: document.querySelectorAll('#sea rect[data-square]').length,
      armada: [...document.querySelectorAll('#sea rect.armada')].map(squareOf),
      treasure: [...document.querySelectorAll('#sea circle.treasure')].map(squareOf).sort(),
      ships: [...document.querySelectorAll('#sea text.ships')].map((text) => `${squareOf(text)}:${text.textContent}`),
    };
  });
  assert.equal(sea.squares, 169);
  assert.deepEqual(sea.armada, [`${armadaX},${armadaY}`]);
  assert.deepEqual(sea.treasure, [...treasureSquares].sort());
  assert.deepEqual(sea.ships, [`${player.readUInt16LE(94)},${player.readUInt16LE(96)}:1`]);
  const topTen = await sysop.$$eval('#topten text', (texts) => texts.map((text) => text.textContent));
  assert.equal(topTen[0], '1. Calico (The Ranger)');

  // The lines live: the caller's line, and its row's Watch shows the menu
  // at once from the kept screen.
  await sysop.waitForSelector('#lines tr[data-line="1"] button');
  const row = await sysop.$$eval('#lines tr[data-line="1"] td', (cells) => cells.map((cell) => cell.textContent));
  assert.deepEqual(row.slice(1, 5), ['call', 'Jack Rackham', '127.0.0.1', 'web']);
  assert.equal(await sysop.$eval('#lines tr[data-line="2"] td:nth-child(2)', (cell) => cell.textContent), 'free');
  // The tables are drawn anew as they refresh: a button is found and
  // clicked in one step.
  const press = (selector) => sysop.$eval(selector, (button) => button.click());
  await press('#lines tr[data-line="1"] button');
  await waitForScreen(sysop, 'Sabrewake Command Menu');
  await waitForScreen(sysop, 'Your command, Captain:');
  await waitForLog(/line 1 "Jack Rackham" watched by the sysop Anne Bonny \(web\)/);
  // The sysop's key reaches the game: the map, on both screens.
  await sysop.click('#terminal');
  await sysop.keyboard.type('v');
  await waitForScreen(sysop, '|X|');
  await waitForScreen(caller, '|X|');
  await sysop.screenshot({ path: path.join(artefacts, 'sysop-watching.png') });
  console.log(`screenshot: ${path.join(artefacts, 'sysop-watching.png')}`);
  await sysop.keyboard.press('Enter');
  await waitForScreen(caller, 'Your command, Captain:');

  // Hang up: the game saves the player and ends with exit code 1.
  await sysop.click('#hangup');
  const [ending] = await waitForLog(/line 1 "Jack Rackham" from 127\.0\.0\.1 \(web\) minutes \d+ exit \d+/);
  assert.match(ending, / exit 1$/);
  await waitForLog(/line 1 "Jack Rackham" hung up by the sysop Anne Bonny \(web\)/);
  await sysop.waitForFunction(() => document.getElementById('watching').textContent === 'Not watching a line');
  const users = fs.readFileSync(path.join(game, 'SABR.usr'));
  assert.equal(users.subarray(1, 1 + users[0]).toString('latin1'), 'Jack Rackham');

  // Remove the player: the caller's line and the game's player go.
  await sysop.waitForSelector('#callers tr[data-name="Jack Rackham"] button');
  await press('#callers tr[data-name="Jack Rackham"] button');
  await sysop.waitForFunction(() => document.getElementById('message').textContent.includes('removed'));
  assert.equal(await sysop.$eval('#message', (text) => text.textContent), 'Jack Rackham removed, and the game\'s player');
  await sysop.waitForFunction(() => !document.querySelector('#callers tr[data-name="Jack Rackham"]'));
  assert.doesNotMatch(fs.readFileSync(path.join(game, 'node', 'sabrnode.users'), 'latin1'), /Jack:Rackham/);
  assert.doesNotMatch(fs.readFileSync(path.join(game, 'SABR.usr'), 'latin1'), /Jack Rackham/);
  await waitForLog(/the sysop Anne Bonny \(web\): Jack Rackham removed, and the game's player/);
  // The call that ended is counted in today's bar and its hour's.
  await sysop.reload();
  await sysop.waitForSelector('#calls-days rect title');
  const today = new Date().toISOString().slice(5, 10);
  const hour = new Date().getUTCHours();
  const bars = await sysop.evaluate(() => ({
    days: [...document.querySelectorAll('#calls-days rect title')].map((title) => title.textContent),
    hours: [...document.querySelectorAll('#calls-hours rect title')].map((title) => title.textContent),
  }));
  assert.equal(bars.days.length, 28);
  assert.equal(bars.days.at(-1), `${today}: 1`);
  assert.deepEqual(bars.days.slice(0, -1).filter((bar) => !bar.endsWith(': 0')), []);
  assert.equal(bars.hours.length, 24);
  assert.deepEqual(bars.hours.filter((bar) => !bar.endsWith(': 0')), [`${hour}: 1`]);
  await sysop.screenshot({ path: path.join(artefacts, 'sysop-removed.png'), fullPage: true });
  const origin = new URL(url).origin;
  assert.deepEqual(requests.filter((request) => new URL(request).origin !== origin), []);
  // Log off: back at the logon, and the page and console refused again.
  await Promise.all([sysop.waitForNavigation(), sysop.click('#logoff')]);
  assert.equal(new URL(sysop.url()).pathname, '/logon.html');
  assert.deepEqual(await sysopContext.cookies(), []);
  assert.deepEqual(await sysopReach(sysop), { page: 403, socket: 'refused' });
  console.log('sysop browser test: passed');
} catch (error) {
  failed = true;
  console.error(error);
} finally {
  if (browser)
    await browser.close();
  await stopNode(node);
  fs.rmSync(scratch, { recursive: true, force: true });
}
process.exit(failed ? 1 : 0);
