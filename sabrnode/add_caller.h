// --add-caller: the sysop registers a caller from the console, the password
// asked twice without echo.
#pragma once

// Registers Config.AddCaller, also a name a player of the game already
// holds; the exit code: 0 registered, 1 refused or not written, 2 not a name.
int AddCallerFromConsole();
