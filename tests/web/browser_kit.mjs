// What the browser tests share: Debian's chromium through puppeteer-core
// (the test skipped with exit 77 where it is not installed), a scratch
// folder with the game directory and the browser's home, the node's log
// followed, and the terminal's rows read from a page.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

export const Chromium = '/usr/bin/chromium';

// The test's folders: build/test-artifacts for its screenshots, and a scratch
// folder holding the game directory and the browser's home, so that
// chromium's profile, crash reports and settings stay in it.
export async function setUpBrowserTest(build, prefix) {
  if (!fs.existsSync(Chromium)) {
    console.log(`SKIPPED: ${Chromium} is not installed (scripts/install-deps.sh installs Debian's chromium where it can)`);
    process.exit(77);
  }
  const { default: puppeteer } = await import('puppeteer-core');
  const artefacts = path.join(build, 'test-artifacts');
  fs.mkdirSync(artefacts, { recursive: true });
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), prefix));
  const game = path.join(scratch, 'game');
  const home = path.join(scratch, 'home');
  fs.mkdirSync(game);
  fs.mkdirSync(home);
  return { puppeteer, artefacts, scratch, game, home };
}

// Chromium with its profile and home in the scratch folder; as root it runs
// only without its sandbox.
export function launchBrowser(puppeteer, scratch, home) {
  return puppeteer.launch({
    executablePath: Chromium,
    headless: true,
    args: process.getuid() === 0 ? ['--no-sandbox'] : [],
    userDataDir: path.join(scratch, 'profile'),
    env: { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') },
  });
}

// The node's log on its standard output: a wait for a line of it.
export function followLog(node) {
  let log = '';
  node.stdout.on('data', (data) => { log += data; });
  return async function waitForLog(pattern, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const found = log.match(pattern);
      if (found)
        return found;
      if (Date.now() > deadline)
        throw new Error(`the node's log did not show ${pattern}:\n${log}`);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  };
}

// A terminal's rows as the page shows them.
export function screenText(page, terminal = '#terminal') {
  return page.$$eval(`${terminal} .xterm-rows > div`, (rows) => rows.map((row) => row.textContent.replace(/\u00a0/g, ' ')));
}

export async function waitForScreen(page, text, terminal = '#terminal', timeoutMs = 15000) {
  try {
    await page.waitForFunction((wanted, where) => [...document.querySelectorAll(`${where} .xterm-rows > div`)]
      .some((row) => row.textContent.replace(/\u00a0/g, ' ').includes(wanted)),
    { timeout: timeoutMs, polling: 20 }, text, terminal);
  } catch (error) {
    throw new Error(`the page did not show "${text}"; it shows:\n${(await screenText(page, terminal)).join('\n')}`);
  }
}

// Waits for the prompt, then types the keys; Enter where the text ends in \r.
export async function answer(page, prompt, keys) {
  await waitForScreen(page, prompt);
  const enter = keys.endsWith('\r');
  await page.keyboard.type(enter ? keys.slice(0, -1) : keys);
  if (enter)
    await page.keyboard.press('Enter');
}

// Stops the node unless it has ended already, and waits for it.
export async function stopNode(node) {
  if (node.exitCode === null && node.signalCode === null) {
    node.kill('SIGTERM');
    await new Promise((resolve) => node.once('exit', resolve));
  }
}
