// The browser terminal of sabrnode: an 80 x 25 xterm.js terminal on the
// node's WebSocket. The node's bytes are the game's screen in UTF-8; the
// keys go back as text, Enter as CR and Backspace as 8, cursor and
// function keys as their ANSI sequences.
'use strict';

(function () {
  // The 16 colours of the PC, in ANSI order; bright ones are bold as the
  // game sends them.
  const Theme = {
    background: '#000000', foreground: '#aaaaaa', cursor: '#aaaaaa', cursorAccent: '#000000',
    black: '#000000', red: '#aa0000', green: '#00aa00', yellow: '#aa5500',
    blue: '#0000aa', magenta: '#aa00aa', cyan: '#00aaaa', white: '#aaaaaa',
    brightBlack: '#555555', brightRed: '#ff5555', brightGreen: '#55ff55', brightYellow: '#ffff55',
    brightBlue: '#5555ff', brightMagenta: '#ff55ff', brightCyan: '#55ffff', brightWhite: '#ffffff',
  };
  const Palette = ['black', 'red', 'green', 'yellow', 'blue', 'magenta', 'cyan', 'white',
    'brightBlack', 'brightRed', 'brightGreen', 'brightYellow', 'brightBlue', 'brightMagenta',
    'brightCyan', 'brightWhite'].map((name) => Theme[name]);
  // Half a blink: the PC's text blinks about twice a second.
  const BlinkMs = 267;
  // The largest scale the terminal gets on a large window.
  const LargestScale = 2;
  // The close code of a call turned away because no line is free for it.
  const TryAgainLater = 1013;

  const screen = document.getElementById('screen');
  const keys = document.getElementById('keys');
  const digits = document.getElementById('digits');
  const digitsToggle = document.getElementById('digits-toggle');
  if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches)
    document.documentElement.classList.add('touch');
  const holder = document.getElementById('terminal');
  const status = document.getElementById('status');
  const reconnect = document.getElementById('reconnect');

  const term = new Terminal({
    cols: 80,
    rows: 25,
    scrollback: 0,
    fontFamily: '"Sabrewake Mono", monospace',
    fontSize: 16,
    lineHeight: 1,
    fontWeight: 'normal',
    fontWeightBold: 'normal',
    drawBoldTextInBrightColors: true,
    cursorBlink: true,
    cursorStyle: 'underline',
    allowProposedApi: true, // decorations, for blinking text
    theme: Theme,
  });
  let socket = null;

  function showStatus(kind, text) {
    status.className = kind;
    status.textContent = text;
  }

  // Scales the terminal to the window; its 80 x 25 cells never re-flow.
  function fit() {
    const natural = term.element.querySelector('.xterm-screen');
    const width = natural.offsetWidth;
    const height = natural.offsetHeight;
    if (!width || !height)
      return;
    const bar = document.getElementById('bar');
    // The touch keys take room below the terminal, or beside it on a phone
    // on its side.
    const beside = keys.offsetWidth > 0 && window.innerWidth > window.innerHeight;
    const keysWidth = beside ? keys.offsetWidth + 8 : 0;
    const keysHeight = keys.offsetHeight > 0 && !beside ? keys.offsetHeight + 10 : 0;
    const roomWidth = window.innerWidth - 16 - keysWidth;
    const roomHeight = window.innerHeight - 24 - bar.offsetHeight - keysHeight;
    const scale = Math.max(0.1, Math.min(roomWidth / width, roomHeight / height, LargestScale));
    holder.style.transform = 'scale(' + scale + ')';
    screen.style.width = Math.floor(width * scale) + 'px';
    screen.style.height = Math.floor(height * scale) + 'px';
    document.documentElement.style.setProperty('--cell', (height * scale / term.rows).toFixed(2) + 'px');
  }

  // Blinking text: every other half-blink, each run of blinking cells in
  // view is drawn in its own background colour.
  let blinkHidden = false;
  let blinkMarks = [];

  function backgroundOf(cell) {
    if (cell.isBgPalette())
      return Palette[cell.getBgColor()] || Theme.background;
    if (cell.isBgRGB())
      return '#' + cell.getBgColor().toString(16).padStart(6, '0');
    return Theme.background;
  }

  function hideRun(row, x, width, colour) {
    const buffer = term.buffer.active;
    const marker = term.registerMarker(buffer.viewportY + row - (buffer.baseY + buffer.cursorY));
    if (!marker)
      return;
    const decoration = term.registerDecoration({ marker, x, width, foregroundColor: colour, layer: 'top' });
    if (!decoration) {
      marker.dispose();
      return;
    }
    decoration.onDispose(() => marker.dispose());
    blinkMarks.push(decoration);
  }

  function blink() {
    blinkHidden = !blinkHidden;
    for (const mark of blinkMarks)
      mark.dispose();
    blinkMarks = [];
    if (!blinkHidden)
      return;
    const buffer = term.buffer.active;
    const cell = buffer.getNullCell();
    for (let row = 0; row < term.rows; row++) {
      const line = buffer.getLine(buffer.viewportY + row);
      if (!line)
        continue;
      let start = -1;
      let colour = null;
      for (let x = 0; x <= term.cols; x++) {
        const blinking = x < term.cols && line.getCell(x, cell) && cell.isBlink() !== 0;
        const here = blinking ? backgroundOf(cell) : null;
        if (start >= 0 && here !== colour) {
          hideRun(row, start, x - start, colour);
          start = -1;
        }
        if (blinking && start < 0) {
          start = x;
          colour = here;
        }
      }
    }
  }

  function ended(event) {
    socket = null;
    reconnect.disabled = false;
    if (event.code === TryAgainLater)
      showStatus('busy', 'Line busy: ' + (event.reason || 'every line is in use; try again later'));
    else
      showStatus('ended', 'Call ended: ' + (event.reason || 'the connection was lost'));
  }

  function connect() {
    term.reset();
    reconnect.disabled = true;
    showStatus('connecting', 'Connecting\u2026');
    const url = new URL('call', window.location.href);
    url.protocol = url.protocol === 'https:' ? 'wss:' : 'ws:';
    try {
      socket = new WebSocket(url.href, 'sabrewake');
    } catch (error) {
      ended({ code: 0, reason: String(error) });
      return;
    }
    socket.binaryType = 'arraybuffer';
    socket.onopen = () => {
      showStatus('connected', 'Connected');
      term.focus();
    };
    socket.onmessage = (event) => {
      if (event.data instanceof ArrayBuffer)
        term.write(new Uint8Array(event.data));
    };
    socket.onclose = ended;
  }

  function send(typed) {
    if (socket && socket.readyState === WebSocket.OPEN)
      socket.send(typed.replace(/\x7f/g, '\b'));
  }
  term.onData(send);
  // A touch key sends what its key on a keyboard would; the digits come on
  // demand, for amounts and the lottery.
  keys.addEventListener('click', (event) => {
    const button = event.target.closest('button');
    if (!button)
      return;
    if (button === digitsToggle) {
      digits.hidden = !digits.hidden;
      digitsToggle.setAttribute('aria-pressed', String(!digits.hidden));
      fit();
      return;
    }
    if (button.dataset.keys)
      send(button.dataset.keys);
  });
  reconnect.addEventListener('click', connect);
  window.addEventListener('resize', fit);

  // The font is loaded before the terminal measures its cells.
  document.fonts.load('16px "Sabrewake Mono"').finally(() => {
    term.open(holder);
    fit();
    window.setInterval(blink, BlinkMs);
    connect();
  });
})();
