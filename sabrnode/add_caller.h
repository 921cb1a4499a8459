// The sysop's caller commands from the command line: --add-caller (the
// password asked twice without echo), --list-callers, --remove-caller,
// --reset-password, --lock-out and --unlock.
#pragma once

// Registers Config.AddCaller, also a name a player of the game already
// holds; the exit code: 0 registered, 1 refused or not written, 2 not a name.
int AddCallerFromConsole();

// Runs the caller command Config.CallerCommand names on Config.CallerTarget;
// the result on standard output (a refusal on standard error); the exit
// code: 0 done, 1 refused or failed.
int CallerCommandFromConsole();
