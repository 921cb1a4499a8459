#include "sabrnode/caller_file.h"

#include <cstring>
#include <vector>

#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <unistd.h>

#include "data/player_record.h"

namespace {

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The whole file from the start; false on a read error.
bool ReadAll(int descriptor, std::string* contents)
{
    contents->clear();
    char buffer[8192];
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(descriptor, buffer, sizeof buffer, offset);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        contents->append(buffer, static_cast<size_t>(got));
        offset += got;
    }
}

std::vector<CallerEntry> ParseCallers(const std::string& contents)
{
    std::vector<CallerEntry> entries;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        const std::string line = contents.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#')
            continue;
        const size_t first = line.find(':');
        const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos)
            continue;
        entries.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                           line.substr(second + 1)});
    }
    return entries;
}

// The name of the entry in the directory that matches the name without
// regard to letter case, as the game finds its files.
std::string FindFileIgnoringCase(const std::string& directory, const char* name)
{
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return "";
    std::string found;
    while (const dirent* entry = readdir(listing)) {
        if (strcasecmp(entry->d_name, name) == 0 && (found.empty() || found > entry->d_name))
            found = entry->d_name;
    }
    closedir(listing);
    return found.empty() ? "" : directory + "/" + found;
}

} // namespace

bool ValidNamePart(std::string_view name)
{
    if (name.empty() || name.size() > LongestNamePart || !IsLetter(name[0]))
        return false;
    for (const char c : name) {
        if (!IsLetter(c) && c != '\'' && c != '-' && c != '.')
            return false;
    }
    return true;
}

std::string FullName(const CallerEntry& entry) { return entry.FirstName + " " + entry.LastName; }

Lookup FindCaller(const std::string& path, std::string_view first, std::string_view last, CallerEntry* entry)
{
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? Lookup::NotFound : Lookup::Unreadable;
    flock(descriptor, LOCK_SH);
    std::string contents;
    const bool read = ReadAll(descriptor, &contents);
    close(descriptor);
    if (!read)
        return Lookup::Unreadable;
    for (const CallerEntry& candidate : ParseCallers(contents)) {
        if (SameText(candidate.FirstName, first) && SameText(candidate.LastName, last)) {
            *entry = candidate;
            return Lookup::Found;
        }
    }
    return Lookup::NotFound;
}

std::string HashPassword(const std::string& password)
{
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn(nullptr, 0, nullptr, 0, setting, sizeof setting))
        return "";
    crypt_data data {};
    const char* hash = crypt_rn(password.c_str(), setting, &data, sizeof data);
    std::string result = hash && hash[0] != '*' ? hash : "";
    explicit_bzero(&data, sizeof data);
    return result;
}

bool PasswordMatches(const std::string& password, const std::string& hash)
{
    if (hash.empty() || hash[0] == '*')
        return false;
    crypt_data data {};
    const char* computed = crypt_rn(password.c_str(), hash.c_str(), &data, sizeof data);
    bool same = false;
    if (computed && std::strlen(computed) == hash.size()) {
        unsigned char difference = 0;
        for (size_t i = 0; i < hash.size(); ++i)
            difference |= static_cast<unsigned char>(computed[i] ^ hash[i]);
        same = difference == 0;
    }
    explicit_bzero(&data, sizeof data);
    return same;
}

Registration RegisterCaller(const std::string& path, const CallerEntry& entry)
{
    if (!ValidNamePart(entry.FirstName) || !ValidNamePart(entry.LastName) || entry.PasswordHash.empty() ||
        entry.PasswordHash.find_first_of(":\n") != std::string::npos)
        return Registration::Failed;
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return Registration::Failed;
    Registration result = Registration::Failed;
    std::string contents;
    if (flock(descriptor, LOCK_EX) == 0 && ReadAll(descriptor, &contents)) {
        result = Registration::Registered;
        for (const CallerEntry& other : ParseCallers(contents)) {
            if (SameText(other.FirstName, entry.FirstName) && SameText(other.LastName, entry.LastName))
                result = Registration::NameTaken;
        }
        if (result == Registration::Registered) {
            // A file whose last line was cut short gets its line end first.
            std::string line = !contents.empty() && contents.back() != '\n' ? "\n" : "";
            line += entry.FirstName + ":" + entry.LastName + ":" + entry.PasswordHash + "\n";
            if (write(descriptor, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
                fsync(descriptor) != 0)
                result = Registration::Failed;
        }
    }
    if (close(descriptor) != 0 && result == Registration::Registered)
        result = Registration::Failed;
    return result;
}

bool GameHasPlayer(const std::string& gameDirectory, std::string_view realName)
{
    const std::string path = FindFileIgnoringCase(gameDirectory, UserFileName);
    if (path.empty())
        return false;
    // A user file that cannot be read: take no chance.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return true;
    std::string contents;
    const bool read = ReadAll(descriptor, &contents);
    close(descriptor);
    if (!read)
        return true;
    for (size_t offset = 0; offset + PlayerRecordSize <= contents.size(); offset += PlayerRecordSize) {
        PlayerRecord record;
        std::memcpy(&record, contents.data() + offset, sizeof record);
        if (SameText(record.RealName.Get(), realName))
            return true;
    }
    return false;
}
