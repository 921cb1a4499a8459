// The names and addresses the sysop has locked out, "sabrnode.lockouts" in
// the node directory: one "name First Last" or "address A" a line. A name
// locked out is refused at the logon once typed, an address as it calls.
// The file is rewritten whole through a temporary file, under the callers'
// lock; the node reads it at each call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string LockoutsFilePath();

bool NameLockedOut(std::string_view first, std::string_view last);
bool AddressLockedOut(std::string_view address);

// "First Last" or an address, as the sysop gives it: locked out (lock) or
// let in again; false with the reason in *message.
bool ChangeLockout(const std::string& what, bool lock, std::string* message);
// The lines of the file.
std::vector<std::string> ReadLockouts();

// The callers the sysop has marked as sysops, who may log on to the web
// console: "sabrnode.sysops" in the node directory, one "First Last" a
// line, kept as the lockouts are (the callers file stays as older builds
// read it). Removing a caller takes the mark away with the name.
std::string SysopsFilePath();
bool MarkedSysop(std::string_view first, std::string_view last);
// Marks the registered caller "First Last" as a sysop (mark) or takes the
// mark away; false with the reason in *message.
bool ChangeSysopMark(const std::string& name, bool mark, std::string* message);
