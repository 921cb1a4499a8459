// sabrnode's web front: a process of its own, started by the node when it
// serves browsers (--web-port), that speaks HTTP and WebSocket through
// libwebsockets. It serves the page and its files from the web directory,
// takes each browser caller's WebSocket and relays it to a line of the
// node (web_link.h) until either side ends; the browser's messages are the
// caller's keys, and the line's bytes go to the browser as binary
// messages. It refuses a WebSocket from a page of another site, a binary
// message and a message longer than LongestKeyMessage, and stops reading
// from whichever side has more than WebBacklog waiting for the other.
#pragma once

#include <cstddef>

// The longest message a browser may send: far more than a key or a pasted
// line of text.
constexpr size_t LongestKeyMessage = 4096;
// How much may wait in the web front for a browser or a line.
constexpr size_t WebBacklog = 65536;

// Serves browsers that connect to the listening socket and hands their
// calls to the node through the channel; ends when the node closes the
// channel, once its open calls have closed (a few seconds at most).
[[noreturn]] void RunWebFront(int listener, int channel);
