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
