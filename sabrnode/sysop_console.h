// The node's side of the sysop's console (console_link.h): the Unix socket
// in the node directory, the consoles connected to it, their commands, and
// the lines they watch. The poll loop (node_loop.h) polls the listener and
// each console; a line's screen reaches its watchers from node_lines.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>

// Opens the console socket in the node directory, mode 0660; false (with
// the reason in the log) when it cannot be, and the node runs without one.
bool OpenConsoleSocket();
// The node stops: every console is told, the socket is removed.
void StopConsoles();
// In a child of the node: closes the console socket and the consoles.
void CloseConsoles();

// A console of the web front: its end of a socket pair, for the sysop
// (the name the node's log shows) who logged on to the web console.
void AddWebConsole(int socket, const std::string& sysop);

// The listener and every console, for the poll loop; then what came.
void AddConsolePolls(std::vector<pollfd>* checks);
void TendConsoles(const std::vector<pollfd>& checks, size_t first);

// The game's screen bytes of a line, for the consoles watching it.
void ShowToWatchers(size_t line, std::string_view bytes);
// The line's call is over: its watchers are detached.
void LineFreed(size_t line);
