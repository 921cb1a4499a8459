#include "sabrnode/caller_file.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <crypt.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/player_record.h"
#include "platform/platform.h"

namespace {

bool SameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool SameName(const CallerEntry& entry, std::string_view first, std::string_view last)
{
    return SameText(entry.FirstName, first) && SameText(entry.LastName, last);
}

// The file's lines without their line ends; a last line without one counts.
std::vector<std::string> SplitLines(const std::string& contents)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos)
            end = contents.size();
        lines.push_back(contents.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A line of the file as a caller; false for a comment or a line that is
// not one. Answers in a form this node does not know are not remembered.
bool ParseCaller(const std::string& line, CallerEntry* entry)
{
    if (line.empty() || line[0] == '#')
        return false;
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t colon; (colon = line.find(':', start)) != std::string::npos; start = colon + 1)
        fields.push_back(line.substr(start, colon - start));
    fields.push_back(line.substr(start));
    if (fields.size() < 3)
        return false;
    *entry = CallerEntry{fields[0], fields[1], fields[2], {}};
    if (fields.size() >= 5 && (fields[3] == "ansi" || fields[3] == "plain") &&
        (fields[4] == "utf8" || fields[4] == "cp437"))
        entry->Terminal = TerminalChoice{true, fields[3] == "ansi", fields[4] == "utf8"};
    return true;
}

std::string CallerLine(const CallerEntry& entry)
{
    std::string line = entry.FirstName + ":" + entry.LastName + ":" + entry.PasswordHash;
    if (entry.Terminal.Known)
        line += std::string(entry.Terminal.Ansi ? ":ansi" : ":plain") + (entry.Terminal.Utf8 ? ":utf8" : ":cp437");
    return line;
}

enum class FileRead { Read, Missing, Failed };

FileRead ReadCallers(const std::string& path, std::string* contents)
{
    contents->clear();
    bool exists = false;
    if (Platform::FileExists(path, &exists) != 0)
        return FileRead::Failed;
    if (!exists)
        return FileRead::Missing;
    return Platform::ReadWholeFile(path, contents) == 0 ? FileRead::Read : FileRead::Failed;
}

// Every change of the file holds this lock for its read and rewrite, so
// that two lines cannot lose each other's change; readers need none, as
// the rewrite replaces the file in one rename. -1 when it cannot be had.
int LockCallers(const std::string& path)
{
    const std::string lockPath = path + ".lock";
    const int descriptor = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return -1;
    int locked;
    while ((locked = flock(descriptor, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        close(descriptor);
        return -1;
    }
    return descriptor;
}

void UnlockCallers(int descriptor) { close(descriptor); }

// Writes the lines, each ended by a line feed, in place of the file. A new
// file is made readable by its owner only, and the rewrite keeps that.
bool WriteCallers(const std::string& path, const std::vector<std::string>& lines)
{
    bool exists = false;
    if (Platform::FileExists(path, &exists) != 0)
        return false;
    if (!exists) {
        const int created = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (created < 0 || close(created) != 0)
            return false;
    }
    std::string contents;
    for (const std::string& line : lines)
        contents += line + "\n";
    return Platform::ReplaceWholeFile(path, contents) == 0;
}

// Adds the line at the end of the file (made as WriteCallers makes it),
// behind a line end if the last line has none, and syncs it; a write that
// fails cuts the file back, so that no torn line is left. One registration
// then writes one line, however many callers the file holds.
bool AppendCaller(const std::string& path, bool exists, bool endsInLine, const std::string& line)
{
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    struct stat before {};
    const std::string text = (exists && !endsInLine ? "\n" : "") + line + "\n";
    bool written = fstat(descriptor, &before) == 0;
    size_t done = 0;
    while (written && done < text.size()) {
        const ssize_t wrote = write(descriptor, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        done += written ? static_cast<size_t>(wrote) : 0;
    }
    if (written)
        written = fdatasync(descriptor) == 0;
    if (!written && before.st_size >= 0)
        (void)!ftruncate(descriptor, before.st_size);
    const bool closed = close(descriptor) == 0;
    // A new file's name reaches the disk with its directory.
    if (written && closed && !exists) {
        const std::string directory = path.substr(0, path.rfind('/') + 1);
        const int folder = open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder >= 0) {
            fsync(folder);
            close(folder);
        }
    }
    return written && closed;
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
    std::string contents;
    switch (ReadCallers(path, &contents)) {
    case FileRead::Missing:
        return Lookup::NotFound;
    case FileRead::Failed:
        return Lookup::Unreadable;
    case FileRead::Read:
        break;
    }
    CallerEntry candidate;
    for (const std::string& line : SplitLines(contents)) {
        if (ParseCaller(line, &candidate) && SameName(candidate, first, last)) {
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
    const int lock = LockCallers(path);
    if (lock < 0)
        return Registration::Failed;
    std::string contents;
    const FileRead read = ReadCallers(path, &contents);
    Registration result = read == FileRead::Failed ? Registration::Failed : Registration::Registered;
    const std::vector<std::string> lines = SplitLines(contents);
    CallerEntry other;
    for (const std::string& line : lines) {
        if (result == Registration::Registered && ParseCaller(line, &other) &&
            SameName(other, entry.FirstName, entry.LastName))
            result = Registration::NameTaken;
    }
    if (result == Registration::Registered &&
        !AppendCaller(path, read == FileRead::Read, contents.empty() || contents.back() == '\n', CallerLine(entry)))
        result = Registration::Failed;
    UnlockCallers(lock);
    return result;
}

bool RememberTerminal(const std::string& path, const CallerEntry& entry, const TerminalChoice& choice)
{
    const int lock = LockCallers(path);
    if (lock < 0)
        return false;
    std::string contents;
    bool done = false;
    if (ReadCallers(path, &contents) == FileRead::Read) {
        std::vector<std::string> lines = SplitLines(contents);
        CallerEntry found;
        for (std::string& line : lines) {
            if (!ParseCaller(line, &found) || !SameName(found, entry.FirstName, entry.LastName))
                continue;
            found.Terminal = choice;
            found.Terminal.Known = true;
            line = CallerLine(found);
            done = WriteCallers(path, lines);
            break;
        }
    }
    UnlockCallers(lock);
    return done;
}

bool ReadAllCallers(const std::string& path, std::vector<CallerEntry>* callers)
{
    callers->clear();
    std::string contents;
    const FileRead read = ReadCallers(path, &contents);
    if (read == FileRead::Failed)
        return false;
    CallerEntry entry;
    for (const std::string& line : SplitLines(contents))
        if (ParseCaller(line, &entry))
            callers->push_back(entry);
    return true;
}

namespace {

// Changes the caller's line under the lock (an empty result drops it).
Lookup ChangeCallerLine(const std::string& path, std::string_view first, std::string_view last,
                        const std::function<std::string(CallerEntry&)>& change)
{
    const int lock = LockCallers(path);
    if (lock < 0)
        return Lookup::Unreadable;
    std::string contents;
    Lookup result = Lookup::NotFound;
    const FileRead read = ReadCallers(path, &contents);
    if (read == FileRead::Failed)
        result = Lookup::Unreadable;
    if (read == FileRead::Read) {
        std::vector<std::string> lines = SplitLines(contents);
        CallerEntry found;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!ParseCaller(lines[i], &found) || !SameName(found, first, last))
                continue;
            const std::string changed = change(found);
            if (changed.empty())
                lines.erase(lines.begin() + static_cast<long>(i));
            else
                lines[i] = changed;
            result = WriteCallers(path, lines) ? Lookup::Found : Lookup::Unreadable;
            break;
        }
    }
    UnlockCallers(lock);
    return result;
}

} // namespace

Lookup RemoveCallerEntry(const std::string& path, std::string_view first, std::string_view last)
{
    return ChangeCallerLine(path, first, last, [](CallerEntry&) { return std::string(); });
}

Lookup SetPasswordHash(const std::string& path, std::string_view first, std::string_view last, const std::string& hash)
{
    if (hash.empty() || hash.find_first_of(":\n") != std::string::npos)
        return Lookup::Unreadable;
    return ChangeCallerLine(path, first, last, [&hash](CallerEntry& entry) {
        entry.PasswordHash = hash;
        return CallerLine(entry);
    });
}

bool GameHasPlayer(const std::string& gameDirectory, std::string_view realName)
{
    // A user file that cannot be looked at or read: take no chance.
    std::string path;
    bool exists = false;
    if (Platform::ResolveFileName(gameDirectory + "/" + UserFileName, &path) != 0 ||
        Platform::FileExists(path, &exists) != 0)
        return true;
    if (!exists)
        return false;
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return true;
    // Read a few thousand records at a time, so that memory does not grow
    // with the user file.
    std::vector<char> buffer(4096 * PlayerRecordSize);
    bool found = false;
    off_t offset = 0;
    for (;;) {
        const ssize_t got = pread(file, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            found = true;
            break;
        }
        const size_t whole = static_cast<size_t>(got) / PlayerRecordSize * PlayerRecordSize;
        for (size_t at = 0; at < whole && !found; at += PlayerRecordSize) {
            PlayerRecord record;
            std::memcpy(&record, buffer.data() + at, sizeof record);
            found = SameText(record.RealName.Get(), realName);
        }
        if (found || whole == 0)
            break;
        offset += static_cast<off_t>(whole);
    }
    close(file);
    return found;
}
