// Names and addresses locked out by the sysop.
#include "sabrnode/lockouts.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "common/letter_case.h"
#include "platform/platform.h"
#include "sabrnode/caller_file.h"
#include "sabrnode/node_config.h"

namespace {

// The entry's line for a name ("First Last") or an address; empty when it
// is neither.
std::string LockoutLine(const std::string& what)
{
    const size_t blank = what.find(' ');
    if (blank != std::string::npos) {
        const std::string first = what.substr(0, blank);
        const std::string last = what.substr(blank + 1);
        return ValidNamePart(first) && ValidNamePart(last) ? "name " + first + " " + last : "";
    }
    unsigned char bytes[16];
    if (inet_pton(AF_INET, what.c_str(), bytes) == 1 || inet_pton(AF_INET6, what.c_str(), bytes) == 1)
        return "address " + what;
    return "";
}

bool Listed(const std::string& line)
{
    for (const std::string& entry : ReadLockouts())
        if (SameTextAnyCase(entry, line))
            return true;
    return false;
}

// The lines of a list file; none when it is missing or unreadable.
std::vector<std::string> ReadListFile(const std::string& path)
{
    std::string contents;
    bool exists = false;
    std::vector<std::string> lines;
    if (Platform::FileExists(path, &exists) != 0 || !exists || Platform::ReadWholeFile(path, &contents) != 0)
        return lines;
    size_t start = 0;
    while (start < contents.size()) {
        const size_t end = contents.find('\n', start);
        std::string line = contents.substr(start, end - start);
        if (!line.empty())
            lines.push_back(line);
        start = end == std::string::npos ? contents.size() : end + 1;
    }
    return lines;
}

// Adds the line to the list file (add) or takes it out, letter case aside,
// under the callers' lock, which serves the lists too: one change at a time.
// *found says whether it was listed before; false with the reason in
// *message when the file could not be changed.
bool ChangeListFile(const std::string& path, const std::string& line, bool add, bool* found, std::string* message)
{
    const std::string lockPath = CallersFilePath() + ".lock";
    const int descriptor = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0 || flock(descriptor, LOCK_EX) != 0) {
        if (descriptor >= 0)
            close(descriptor);
        *message = "cannot lock " + lockPath;
        return false;
    }
    std::string contents;
    *found = false;
    for (const std::string& entry : ReadListFile(path)) {
        if (SameTextAnyCase(entry, line)) {
            *found = true;
            if (!add)
                continue;
        }
        contents += entry + "\n";
    }
    if (add && !*found)
        contents += line + "\n";
    bool exists = false;
    if (Platform::FileExists(path, &exists) == 0 && !exists) {
        const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created >= 0)
            close(created);
    }
    const bool written = Platform::ReplaceWholeFile(path, contents) == 0;
    close(descriptor);
    if (!written)
        *message = "cannot write " + path;
    return written;
}

} // namespace

std::string LockoutsFilePath() { return Config.NodeDirectory + "/sabrnode.lockouts"; }

std::vector<std::string> ReadLockouts() { return ReadListFile(LockoutsFilePath()); }

bool NameLockedOut(std::string_view first, std::string_view last)
{
    return Listed("name " + std::string(first) + " " + std::string(last));
}

bool AddressLockedOut(std::string_view address) { return Listed("address " + std::string(address)); }

bool ChangeLockout(const std::string& what, bool lock, std::string* message)
{
    const std::string line = LockoutLine(what);
    if (line.empty()) {
        *message = "\"" + what + "\" is neither a first and last name nor an address";
        return false;
    }
    bool found = false;
    const bool written = ChangeListFile(LockoutsFilePath(), line, lock, &found, message);
    if (!written)
        return false;
    if (!lock && !found)
        *message = what + " was not locked out";
    else
        *message = what + (lock ? " locked out" : " let in again");
    return written;
}

std::string SysopsFilePath() { return Config.NodeDirectory + "/sabrnode.sysops"; }

bool MarkedSysop(std::string_view first, std::string_view last)
{
    const std::string name = std::string(first) + " " + std::string(last);
    for (const std::string& entry : ReadListFile(SysopsFilePath()))
        if (SameTextAnyCase(entry, name))
            return true;
    return false;
}

bool ChangeSysopMark(const std::string& name, bool mark, std::string* message)
{
    const size_t blank = name.find(' ');
    const std::string first = blank == std::string::npos ? "" : name.substr(0, blank);
    const std::string last = blank == std::string::npos ? "" : name.substr(blank + 1);
    if (!ValidNamePart(first) || !ValidNamePart(last)) {
        *message = "\"" + name + "\" is not a first and last name";
        return false;
    }
    CallerEntry entry;
    std::string listed = first + " " + last;
    if (mark) {
        const Lookup found = FindCaller(CallersFilePath(), first, last, &entry);
        if (found != Lookup::Found) {
            *message = found == Lookup::NotFound ? name + " is not a registered caller"
                                                 : "cannot read " + CallersFilePath();
            return false;
        }
        listed = FullName(entry);
    }
    bool found = false;
    if (!ChangeListFile(SysopsFilePath(), listed, mark, &found, message))
        return false;
    if (!mark && !found)
        *message = name + " was not a sysop";
    else
        *message = listed + (mark ? " may log on to the web console as a sysop" : " is no longer a sysop");
    return true;
}
