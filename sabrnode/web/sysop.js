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
    window.setInterval(refreshLines, LinesEveryMs);
  });
  socket.addEventListener('message', (event) => takeFrames(new Uint8Array(event.data)));
  socket.addEventListener('close', () => {
    status.className = 'closed';
    status.textContent = 'Not connected (log on again at logon.html)';
    setWatching(0);
  });
})();
