// The sysop's web console: the node's console protocol over the
// "sabrewake-sysop" WebSocket. Both ways go frames of a kind byte, a length
// in two bytes (high first) and that many bytes: commands ("lines",
// "attach N", ...) and keys from here; replies, a watched line's screen
// (code page 437, shown in an 80 x 25 xterm.js terminal) and the end of a
// watch from the node.
'use strict';

(function () {
  const Command = 'C'.charCodeAt(0);
  const Keys = 'K'.charCodeAt(0);
  const Reply = 'R'.charCodeAt(0);
  const Screen = 'S'.charCodeAt(0);
  const Detached = 'D'.charCodeAt(0);
  const LinesEveryMs = 2000;
  // Code page 437 from 128 up, as the game draws it.
  const Upper = 'ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00a0';
  const Cp437 = [...Array(128).keys()].map((code) => String.fromCharCode(code)).concat([...Upper]);
  const ByCharacter = new Map(Cp437.map((character, code) => [character, code]));

  const status = document.getElementById('status');
  const message = document.getElementById('message');
  const watchingTitle = document.getElementById('watching');
  const hangup = document.getElementById('hangup');
  const minutes = document.getElementById('minutes');
  const detach = document.getElementById('detach');
  const term = new Terminal({ cols: 80, rows: 25, scrollback: 0, fontSize: 15, lineHeight: 1,
    drawBoldTextInBrightColors: true, theme: { background: '#000000', foreground: '#aaaaaa' } });
  term.open(document.getElementById('terminal'));

  let socket = null;
  let received = new Uint8Array(0);
  const waiting = []; // the replies' handlers, in the commands' order
  let watching = 0;

  function frame(kind, bytes) {
    const out = new Uint8Array(3 + bytes.length);
    out[0] = kind;
    out[1] = bytes.length >> 8;
    out[2] = bytes.length & 255;
    out.set(bytes, 3);
    return out;
  }
  function command(text) {
    return new Promise((resolve) => {
      waiting.push(resolve);
      socket.send(frame(Command, new TextEncoder().encode(text)));
    });
  }
  function sendKeys(text) {
    const bytes = [];
    for (const character of text) {
      const code = ByCharacter.get(character);
      if (code !== undefined)
        bytes.push(code);
    }
    if (bytes.length && socket && socket.readyState === WebSocket.OPEN)
      socket.send(frame(Keys, new Uint8Array(bytes)));
  }
  function show(text) { message.textContent = text; }
  function replyText(reply) { return reply.replace(/^ok\n?/, '').replace(/^error: /, '').trim(); }

  function setWatching(line) {
    watching = line;
    watchingTitle.textContent = line ? `Watching line ${line}` : 'Not watching a line';
    for (const button of [hangup, minutes, detach])
      button.disabled = !line;
  }

  function cell(row, text) {
    const td = document.createElement('td');
    td.textContent = text;
    row.appendChild(td);
    return td;
  }
  function button(td, text, action) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = text;
    b.addEventListener('click', action);
    td.appendChild(b);
  }

  async function refreshLines() {
    const reply = await command('lines');
    if (!reply.startsWith('ok'))
      return;
    const body = document.querySelector('#lines tbody');
    body.replaceChildren();
    for (const line of reply.split('\n').slice(1).filter((text) => text)) {
      const [number, state, caller, address, kind, on, idle, watchers, where] = line.split('\t');
      const row = document.createElement('tr');
      row.dataset.line = number;
      for (const text of [number, state, caller, address, kind, on, idle, watchers, where])
        cell(row, text);
      const actions = cell(row, '');
      if (state === 'call') {
        button(actions, 'Watch', () => attach(number));
        button(actions, 'Hang up', () => act(`hangup ${number}`));
      }
      body.appendChild(row);
    }
  }

  async function refreshCallers() {
    const reply = await command('callers');
    if (!reply.startsWith('ok'))
      return show(replyText(reply));
    const body = document.querySelector('#callers tbody');
    body.replaceChildren();
    for (const line of reply.split('\n').slice(1).filter((text) => text)) {
      const [name, terminal, locked, sysop] = line.split('\t');
      const row = document.createElement('tr');
      row.dataset.name = name;
      for (const text of [name, terminal, locked || '', sysop ? 'yes' : ''])
        cell(row, text);
      const actions = cell(row, '');
      // A line for an address locked out has no caller to remove.
      const person = name.includes(' ');
      if (person) {
        button(actions, 'Remove', () => {
          if (window.confirm(`Remove ${name} and the game's player?`))
            act(`remove ${name}`);
        });
      }
      button(actions, locked ? 'Unlock' : 'Lock out', () => act(`${locked ? 'unlock' : 'lockout'} ${name}`));
      if (person) {
        button(actions, 'Reset password', () => {
          const password = window.prompt(`A new password for ${name} (6 to 40 characters, no blanks):`);
          if (password)
            act(`password ${name} ${password}`);
        });
      }
      body.appendChild(row);
    }
  }

  async function act(text) {
    const reply = await command(text);
    show(replyText(reply) || 'done');
    await refreshLines();
    await refreshCallers();
  }

  async function attach(number) {
    term.reset();
    const reply = await command(`attach ${number}`);
    if (reply.startsWith('ok')) {
      setWatching(number);
      term.focus();
    } else {
      show(replyText(reply));
    }
  }

  function takeFrames(bytes) {
    const joined = new Uint8Array(received.length + bytes.length);
    joined.set(received);
    joined.set(bytes, received.length);
    let at = 0;
    while (joined.length - at >= 3) {
      const size = (joined[at + 1] << 8) | joined[at + 2];
      if (joined.length - at < 3 + size)
        break;
      const kind = joined[at];
      const text = joined.subarray(at + 3, at + 3 + size);
      at += 3 + size;
      if (kind === Reply) {
        const handler = waiting.shift();
        if (handler)
          handler(new TextDecoder().decode(text));
      } else if (kind === Screen) {
        term.write(Array.from(text, (code) => Cp437[code]).join(''));
      } else if (kind === Detached) {
        show(new TextDecoder().decode(text));
        setWatching(0);
      }
    }
    received = joined.slice(at);
  }

  // The pictures, drawn as SVG from the node's "sea", "topten" and
  // "calls" replies.
  const SvgSpace = 'http://www.w3.org/2000/svg';
  const SeaSize = 13;
  const PicturesEveryMs = 30000;
  function draw(parent, name, attributes, text) {
    const element = document.createElementNS(SvgSpace, name);
    for (const [key, value] of Object.entries(attributes))
      element.setAttribute(key, value);
    if (text !== undefined)
      element.textContent = text;
    parent.appendChild(element);
    return element;
  }
  function fields(reply) {
    return reply.split('\n').slice(1).filter((line) => line).map((line) => line.split('\t'));
  }

  // North up: XPlane 13 is the top row, YPlane 1 the left column.
  function drawSea(reply) {
    const svg = document.getElementById('sea');
    svg.replaceChildren();
    const cell = 28;
    const left = 24;
    const top = 8;
    const at = (x, y) => ({ cx: left + (y - 1) * cell, cy: top + (SeaSize - x) * cell });
    for (let x = 1; x <= SeaSize; x++) {
      draw(svg, 'text', { x: 4, y: at(x, 1).cy + 18 }, String(x));
      for (let y = 1; y <= SeaSize; y++) {
        const { cx, cy } = at(x, y);
        draw(svg, 'rect', { x: cx, y: cy, width: cell, height: cell, fill: '#0000aa', stroke: '#5555ff', 'data-square': `${x},${y}` });
      }
    }
    for (let y = 1; y <= SeaSize; y++)
      draw(svg, 'text', { x: at(1, y).cx + 10, y: top + SeaSize * cell + 14 }, String(y));
    for (const [kind, x, y, ships, treasure] of fields(reply)) {
      const { cx, cy } = at(Number(x), Number(y));
      if (kind === 'armada') {
        draw(svg, 'rect', { x: cx + 2, y: cy + 2, width: cell - 4, height: cell - 4, fill: '#aa0000', class: 'armada' });
        draw(svg, 'text', { x: cx + 9, y: cy + 11 }, 'A');
        continue;
      }
      if (Number(treasure) > 0)
        draw(svg, 'circle', { cx: cx + cell / 2, cy: cy + cell / 2, r: cell / 2 - 3, fill: 'none', stroke: '#ffff55', 'stroke-width': 2, class: 'treasure' },
          undefined);
      if (Number(treasure) > 1)
        draw(svg, 'text', { x: cx + 19, y: cy + 26 }, treasure);
      if (Number(ships) > 0)
        draw(svg, 'text', { x: cx + 10, y: cy + 19, class: 'ships', style: 'fill: #ffffff; font-size: 13px' }, ships);
    }
    draw(svg, 'text', { x: left, y: top + SeaSize * cell + 30 }, 'North up; rows XPlane, columns YPlane');
  }

  function drawBars(svg, bars, labelEvery) {
    svg.replaceChildren();
    const width = Number(svg.getAttribute('width'));
    const height = Number(svg.getAttribute('height'));
    const most = Math.max(1, ...bars.map(([, value]) => value));
    const step = (width - 40) / bars.length;
    draw(svg, 'text', { x: 2, y: 12 }, String(most));
    draw(svg, 'line', { x1: 30, y1: height - 20, x2: width, y2: height - 20, stroke: '#555' });
    bars.forEach(([label, value], i) => {
      const tall = (height - 40) * value / most;
      draw(svg, 'rect', { x: 34 + i * step, y: height - 20 - tall, width: Math.max(1, step - 2), height: tall, fill: '#00aaaa' })
        .appendChild(document.createElementNS(SvgSpace, 'title')).textContent = `${label}: ${value}`;
      if (i % labelEvery === 0)
        draw(svg, 'text', { x: 34 + i * step, y: height - 6 }, label);
    });
  }

  function drawTopTen(reply) {
    const svg = document.getElementById('topten');
    svg.replaceChildren();
    const captains = fields(reply);
    const most = Math.max(1, ...captains.map((captain) => Number(captain[3])));
    if (!captains.length)
      draw(svg, 'text', { x: 10, y: 20 }, 'No captain has any gold yet.');
    captains.forEach(([rank, alias, ship, score], i) => {
      const y = 6 + i * 25;
      draw(svg, 'text', { x: 4, y: y + 15 }, `${rank}. ${alias} (The ${ship})`);
      draw(svg, 'rect', { x: 220, y, width: Math.max(1, 260 * Number(score) / most), height: 18, fill: '#aa5500', class: 'score' });
      draw(svg, 'text', { x: 226 + 260 * Number(score) / most, y: y + 14 }, Number(score).toLocaleString('en-US'));
    });
  }

  function drawCalls(reply) {
    const rows = fields(reply);
    drawBars(document.getElementById('calls-days'),
      rows.filter((row) => row[0] === 'day').map(([, date, count]) => [date.slice(5), Number(count)]), 7);
    drawBars(document.getElementById('calls-hours'),
      rows.filter((row) => row[0] === 'hour').map(([, hour, count]) => [hour, Number(count)]), 3);
  }

  async function refreshPictures() {
    drawSea(await command('sea'));
    drawTopTen(await command('topten'));
    drawCalls(await command('calls'));
  }

  document.getElementById('logoff').addEventListener('click', async () => {
    await fetch('sysop/logoff', { method: 'POST', credentials: 'same-origin' });
    window.location.assign('logon.html');
  });
  hangup.addEventListener('click', () => act('hangup'));
  minutes.addEventListener('click', () => act('minutes 10'));
  detach.addEventListener('click', async () => {
    await command('detach');
    setWatching(0);
  });
  term.onData((data) => { if (watching) sendKeys(data); });

  const scheme = window.location.protocol === 'https:' ? 'wss:' : 'ws:';
  socket = new WebSocket(`${scheme}//${window.location.host}/sysop/console`, 'sabrewake-sysop');
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', async () => {
    status.className = 'connected';
    status.textContent = 'Connected';
    await refreshLines();
    await refreshCallers();
    await refreshPictures();
    window.setInterval(refreshLines, LinesEveryMs);
    window.setInterval(refreshPictures, PicturesEveryMs);
  });
  socket.addEventListener('message', (event) => takeFrames(new Uint8Array(event.data)));
  socket.addEventListener('close', () => {
    status.className = 'closed';
    status.textContent = 'Not connected (log on again at logon.html)';
    setWatching(0);
  });
})();
