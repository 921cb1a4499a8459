// sabrnode --console: the sysop's console of the node that runs on this
// machine, reached through the console socket in its node directory
// (console_link.h). Interactive on a terminal: the lines listed live, one
// of them watched and typed into; or, with --console=COMMAND, one command
// and its reply for a script.
#pragma once

// The key that, followed by another, is a console key while watching a
// line: d detaches, h hangs the caller up, + adds minutes; twice sends it.
constexpr char ConsoleEscapeKey = 0x1d; // Ctrl-]
// The minutes that + adds.
constexpr int MinutesPerConsoleKey = 5;

// Runs the console as Config says; the exit code: 0, or 1 when the node
// cannot be reached or the command failed.
int RunConsole();
