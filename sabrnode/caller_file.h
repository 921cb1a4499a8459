// The node's registered callers, "sabrnode.users" in the node directory:
// one line "First:Last:hash" per caller, the hash made by crypt(3) with the
// system's preferred method (yescrypt on Debian), and once the caller has
// answered the terminal questions ":ansi" or ":plain" and ":utf8" or
// ":cp437" after it. No password is stored. The file is rewritten whole
// through a temporary file, under the lock of "sabrnode.users.lock".
#pragma once

#include <string>
#include <string_view>
#include <vector>

// A caller's answers to the terminal questions at the logon.
struct TerminalChoice {
    bool Known = false; // answered on an earlier call
    bool Ansi = true;   // the terminal shows ANSI colour
    bool Utf8 = false;  // UTF-8 in place of code page 437
};

struct CallerEntry {
    std::string FirstName;
    std::string LastName;
    std::string PasswordHash;
    TerminalChoice Terminal; // as remembered from the last call
};

// Longest first or last name; both with the blank between fit the game's
// 35-character real name.
constexpr size_t LongestNamePart = 17;
constexpr size_t ShortestPassword = 6;
constexpr size_t LongestPassword = 40;

// A letter first, then letters and ' - . ; at most LongestNamePart.
bool ValidNamePart(std::string_view name);
// "First Last", the name the game knows the caller by.
std::string FullName(const CallerEntry& entry);

enum class Lookup { Found, NotFound, Unreadable };
// Finds the caller by first and last name, without regard to letter case.
Lookup FindCaller(const std::string& path, std::string_view first, std::string_view last, CallerEntry* entry);

// A salted hash of the password; empty when crypt fails.
std::string HashPassword(const std::string& password);
bool PasswordMatches(const std::string& password, const std::string& hash);

enum class Registration { Registered, NameTaken, Failed };
// Adds the caller under the lock, so that two lines cannot both take a name.
Registration RegisterCaller(const std::string& path, const CallerEntry& entry);
// Keeps the caller's answers for the next call; false when the file could
// not be rewritten or holds no such caller.
bool RememberTerminal(const std::string& path, const CallerEntry& entry, const TerminalChoice& choice);

// Every registered caller, in the file's order; false when it cannot be read.
bool ReadAllCallers(const std::string& path, std::vector<CallerEntry>* callers);
// Takes the caller's line out of the file, under the lock; Found, NotFound,
// or Unreadable when the file could not be read or rewritten.
Lookup RemoveCallerEntry(const std::string& path, std::string_view first, std::string_view last);
// Gives the caller a new password hash, under the lock; as RemoveCallerEntry.
Lookup SetPasswordHash(const std::string& path, std::string_view first, std::string_view last, const std::string& hash);

// True when the game's user file already holds a player by this real name
// (letter case aside): such a name is registered only by the sysop.
bool GameHasPlayer(const std::string& gameDirectory, std::string_view realName);
