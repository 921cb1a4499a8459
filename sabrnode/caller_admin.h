// The sysop's work on the node's callers without an editor, for the console
// and for scripts: the list, a removal (with the game's player of that name,
// through sabrout and its rules: never while a call is in progress), a new
// password, and the names and addresses locked out (lockouts.h).
#pragma once

#include <string>

// One line per caller: "First Last", a tab, the terminal remembered
// ("ansi"/"plain" and "utf8"/"cp437", or "-"), a tab, "locked out" or "",
// and a tab and "sysop" for a caller marked as sysop.
bool ListCallers(std::string* list);
// "First Last": the caller's line and the game's player; false with the
// reason (nothing removed) in *message, which otherwise says what was.
bool RemoveCaller(const std::string& name, std::string* message);
bool ResetPassword(const std::string& name, const std::string& password, std::string* message);
