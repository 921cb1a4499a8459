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

} // namespace

std::string LockoutsFilePath() { return Config.NodeDirectory + "/sabrnode.lockouts"; }

std::vector<std::string> ReadLockouts()
{
    std::string contents;
    bool exists = false;
    std::vector<std::string> lines;
    if (Platform::FileExists(LockoutsFilePath(), &exists) != 0 || !exists ||
        Platform::ReadWholeFile(LockoutsFilePath(), &contents) != 0)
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
    // The callers' lock serves this file too: one change at a time.
    const std::string lockPath = CallersFilePath() + ".lock";
    const int descriptor = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0 || flock(descriptor, LOCK_EX) != 0) {
        if (descriptor >= 0)
            close(descriptor);
        *message = "cannot lock " + lockPath;
        return false;
    }
    std::vector<std::string> lines = ReadLockouts();
    std::string contents;
    bool found = false;
    for (const std::string& entry : lines) {
        if (SameTextAnyCase(entry, line)) {
            found = true;
            if (!lock)
                continue;
        }
        contents += entry + "\n";
    }
    if (lock && !found)
        contents += line + "\n";
    bool exists = false;
    if (Platform::FileExists(LockoutsFilePath(), &exists) == 0 && !exists) {
        const int created = open(LockoutsFilePath().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created >= 0)
            close(created);
    }
    const bool written = Platform::ReplaceWholeFile(LockoutsFilePath(), contents) == 0;
    close(descriptor);
    if (!written)
        *message = "cannot write " + LockoutsFilePath();
    else if (!lock && !found)
        *message = what + " was not locked out";
    else
        *message = what + (lock ? " locked out" : " let in again");
    return written;
}
