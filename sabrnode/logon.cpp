#include "sabrnode/logon.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "sabrnode/caller_link.h"
#include "sabrnode/lockouts.h"
#include "sabrnode/node_config.h"
#include "sabrnode/registration_limits.h"
#include "sabrnode/wrong_passwords.h"

namespace {

const char* const NameRule =
    "A name starts with a letter and holds only letters and ' - . (at most 17).\r\n";

// Why the logon stopped reading keys; set where a key wait fails.
LogonEnd Ending = LogonEnd::LoggedOn;
// When the whole logon runs out (NowMs).
int64_t LogonDeadline = 0;
// When the last keys came (NowMs), KeyTimes[OldestKey] the earliest: once
// that is a minute ago, the last minute brought too few.
std::array<int64_t, LogonKeysPerMinute> KeyTimes{};
size_t OldestKey = 0;
bool KeySinceRestart = false;

// The minute of keys starts now: at the start, and after a wait of the
// node's in which keys were not taken.
void RestartKeyWatch()
{
    KeyTimes.fill(NowMs());
    KeySinceRestart = false;
}

// The next key, or false with Ending set.
bool NextKey(int* key)
{
    const int64_t minuteOut = KeyTimes[OldestKey] + LogonMinuteSeconds * 1000;
    *key = WaitForCallerKey(std::min(minuteOut, LogonDeadline));
    switch (*key) {
    case KeyTimedOut:
        if (NowMs() >= LogonDeadline)
            Ending = LogonEnd::TooLong;
        else
            Ending = KeySinceRestart ? LogonEnd::TooFewKeys : LogonEnd::Idle;
        return false;
    case KeyCallerGone:
        Ending = LogonEnd::HungUp;
        return false;
    case KeyStopRequested:
        Ending = LogonEnd::Stopped;
        return false;
    default:
        KeyTimes[OldestKey] = NowMs();
        OldestKey = (OldestKey + 1) % LogonKeysPerMinute;
        KeySinceRestart = true;
        return true;
    }
}

// A line of printable characters, echoed or not; Backspace and Delete
// erase, a full line rings the bell.
bool ReadLine(bool echo, size_t longest, std::string* line)
{
    line->clear();
    for (;;) {
        int key = 0;
        if (!NextKey(&key))
            return false;
        if (key == '\r') {
            SendToCaller("\r\n");
            return true;
        }
        if (key == 8 || key == 127) {
            if (!line->empty()) {
                line->pop_back();
                if (echo)
                    SendToCaller("\b \b");
            }
            continue;
        }
        if (key < 32 || key > 126)
            continue;
        if (line->size() >= longest) {
            SendToCaller("\a");
            continue;
        }
        line->push_back(static_cast<char>(key));
        if (echo)
            SendToCaller(std::string(1, static_cast<char>(key)));
    }
}

// A yes/no question answered by one key; Return takes the default.
bool Ask(const std::string& question, bool byDefault, bool* answer)
{
    SendToCaller(question);
    for (;;) {
        int key = 0;
        if (!NextKey(&key))
            return false;
        if (key == 'y' || key == 'Y' || key == 'n' || key == 'N' || key == '\r') {
            *answer = key == '\r' ? byDefault : (key == 'y' || key == 'Y');
            // A Return typed right behind the letter belongs to it.
            if (key != '\r' && !Caller.Telnet.Keys.empty() && Caller.Telnet.Keys.front() == '\r')
                Caller.Telnet.Keys.erase(0, 1);
            SendToCaller(*answer ? "Y\r\n" : "N\r\n");
            return true;
        }
    }
}

void Forget(std::string* secret)
{
    explicit_bzero(secret->data(), secret->size());
    secret->clear();
}

// A wait of the node's (after a wrong password, so that guessing is slow),
// in which keys typed are dropped; false with Ending set.
bool DropKeysUntil(int64_t until)
{
    for (;;) {
        const int key = WaitForCallerKey(until);
        if (key == KeyTimedOut)
            return true;
        if (key == KeyCallerGone || key == KeyStopRequested) {
            Ending = key == KeyCallerGone ? LogonEnd::HungUp : LogonEnd::Stopped;
            return false;
        }
    }
}

// Seconds, rounded up, for the caller.
std::string Seconds(int64_t ms) { return std::to_string((ms + 999) / 1000) + " seconds"; }

// Asks the node for a try of a password for the name and waits as long as
// it says: the tries for a name with many wrong ones lately are spaced out
// across every line and call. False with Ending set.
bool AwaitPasswordTry(const std::string& name)
{
    PasswordTry given;
    if (!AskForPasswordTry(name, LogonDeadline, &given)) {
        Ending = NowMs() >= LogonDeadline ? LogonEnd::TooLong : LogonEnd::Stopped;
        return false;
    }
    if (!given.Taken) {
        SendToCaller("Too many wrong passwords for this name lately; please try again in " + Seconds(given.WaitMs) +
                     ". Goodbye.\r\n");
        Ending = LogonEnd::TriesSpacedOut;
        return false;
    }
    if (given.WaitMs <= 0)
        return true;
    SendToCaller("Too many wrong passwords for this name lately; this one is checked in " + Seconds(given.WaitMs) +
                 ".\r\n");
    if (!DropKeysUntil(NowMs() + given.WaitMs))
        return false;
    RestartKeyWatch();
    return true;
}

// The password of a registered caller; false after the third wrong one.
bool CheckPassword(const CallerEntry& entry)
{
    for (int attempt = 1; attempt <= PasswordTries; ++attempt) {
        SendToCaller("Password: ");
        std::string password;
        if (!ReadLine(false, LongestPassword, &password))
            return false;
        if (!AwaitPasswordTry(FullName(entry))) {
            Forget(&password);
            return false;
        }
        const bool right = PasswordMatches(password, entry.PasswordHash);
        Forget(&password);
        if (right) {
            TellRightPassword(FullName(entry));
            return true;
        }
        SendToCaller("Wrong password.\r\n");
        if (!DropKeysUntil(NowMs() + 1000))
            return false;
    }
    SendToCaller("Three wrong passwords. Goodbye.\r\n");
    Ending = LogonEnd::WrongPasswords;
    return false;
}

// A new caller's password, typed twice; its hash, or false.
bool ChoosePassword(std::string* hash)
{
    for (int attempt = 1; attempt <= PasswordTries; ++attempt) {
        SendToCaller("Choose a password (6 to 40 characters): ");
        std::string first;
        std::string second;
        if (!ReadLine(false, LongestPassword, &first))
            return false;
        if (first.size() < ShortestPassword) {
            Forget(&first);
            SendToCaller("A password has 6 to 40 characters.\r\n");
            continue;
        }
        SendToCaller("Type it again: ");
        if (!ReadLine(false, LongestPassword, &second)) {
            Forget(&first);
            return false;
        }
        const bool same = first == second;
        if (same)
            *hash = HashPassword(first);
        Forget(&first);
        Forget(&second);
        if (same && !hash->empty())
            return true;
        if (!same) {
            SendToCaller("The two passwords differ.\r\n");
            continue;
        }
        SendToCaller("The node cannot register callers just now; please tell the sysop.\r\n");
        Ending = LogonEnd::CallersFileFailed;
        return false;
    }
    SendToCaller("Too many tries. Goodbye.\r\n");
    Ending = LogonEnd::WrongPasswords;
    return false;
}

enum class NameStep { Done, Again, Failed };

// Whether the node takes another new caller from this address now (with
// take, this one counts); a refusal is told and ends the logon.
bool MayRegister(bool take)
{
    switch (AskNodeForRegistration(take, NowMs() + 5000)) {
    case RegistrationLimit::Free:
        return true;
    case RegistrationLimit::AddressFull:
        SendToCaller("\r\nNo more new callers from your address just now; please try again in an hour, "
                     "or ask the sysop. Goodbye.\r\n");
        break;
    case RegistrationLimit::NodeFull:
        SendToCaller("\r\nThe node takes no more new callers just now; please try again in an hour. Goodbye.\r\n");
        break;
    }
    Ending = LogonEnd::RegistrationsFull;
    return false;
}

// One name typed at the prompts and checked or registered.
NameStep IdentifyCaller(LogonResult* result)
{
    std::string first;
    std::string last;
    SendToCaller("\r\nFirst name: ");
    if (!ReadLine(true, 2 * LongestNamePart + 1, &first))
        return NameStep::Failed;
    if (first.empty())
        return NameStep::Again;
    // Both names on the first line are taken as they come.
    const size_t blank = first.find(' ');
    if (blank != std::string::npos) {
        last = first.substr(blank + 1);
        first.erase(blank);
    }
    if (!ValidNamePart(first)) {
        SendToCaller(NameRule);
        return NameStep::Again;
    }
    if (blank == std::string::npos) {
        SendToCaller("Last name: ");
        if (!ReadLine(true, LongestNamePart, &last))
            return NameStep::Failed;
    }
    if (!ValidNamePart(last)) {
        SendToCaller(NameRule);
        return NameStep::Again;
    }

    if (NameLockedOut(first, last)) {
        result->Caller = CallerEntry{first, last, "", {}};
        SendToCaller("That name may not call this board.\r\n");
        Ending = LogonEnd::LockedOut;
        return NameStep::Failed;
    }
    CallerEntry entry;
    switch (FindCaller(CallersFilePath(), first, last, &entry)) {
    case Lookup::Found:
        result->Caller = CallerEntry{entry.FirstName, entry.LastName, "", {}}; // for the log, whatever comes
        if (!CheckPassword(entry))
            return NameStep::Failed;
        result->Caller = entry;
        return NameStep::Done;
    case Lookup::Unreadable:
        SendToCaller("The node cannot check callers just now; please try again later.\r\n");
        Ending = LogonEnd::CallersFileFailed;
        return NameStep::Failed;
    case Lookup::NotFound:
        break;
    }

    // The node's limit first: it costs nothing, the look into the user file
    // may cost a read of it.
    entry = CallerEntry{first, last, "", {}};
    result->Caller = entry; // for the log, whatever comes
    if (!MayRegister(false))
        return NameStep::Failed;
    if (GameHasPlayer(Config.GameDirectory, FullName(entry))) {
        SendToCaller("A captain of that name is already in the game; the sysop can register the name "
                     "for its owner.\r\n");
        return NameStep::Again;
    }
    bool join = false;
    if (!Ask("\r\n" + FullName(entry) + " is not known here. Register as a new caller? (y/N) ", false, &join))
        return NameStep::Failed;
    if (!join)
        return NameStep::Again;
    if (!ChoosePassword(&entry.PasswordHash) || !MayRegister(true))
        return NameStep::Failed;
    switch (RegisterCaller(CallersFilePath(), entry)) {
    case Registration::Registered:
        SendToCaller("You are registered. Welcome aboard, " + entry.FirstName + ".\r\n");
        result->Caller = entry;
        result->Registered = true;
        return NameStep::Done;
    case Registration::NameTaken:
        SendToCaller("Another caller has just registered that name.\r\n");
        return NameStep::Again;
    case Registration::Failed:
        break;
    }
    SendToCaller("The node cannot register callers just now; please tell the sysop.\r\n");
    Ending = LogonEnd::CallersFileFailed;
    return NameStep::Failed;
}

} // namespace

LogonEnd RunLogon(LogonResult* result, bool askTerminal)
{
    Ending = LogonEnd::LoggedOn;
    LogonDeadline = NowMs() + LogonLimitSeconds * 1000;
    RestartKeyWatch();
    SendToCaller("\r\nWelcome to " + Config.BbsName + ".\r\n");
    NameStep step;
    while ((step = IdentifyCaller(result)) == NameStep::Again) {
    }
    if (step == NameStep::Failed)
        return Ending;
    if (!askTerminal) {
        result->Ansi = result->Utf8 = true;
        return LogonEnd::LoggedOn;
    }
    // The last call's answers are offered again; a first call's come from
    // the terminal type.
    TerminalChoice offered = result->Caller.Terminal;
    if (!offered.Known) {
        WaitForTerminalType(NowMs() + TerminalTypeWaitMs);
        offered = GuessTerminal(Caller.Telnet.TypeState == TerminalTypeState::Known ? Caller.Telnet.TerminalType : "");
    }
    const auto choices = [](bool yes) { return yes ? std::string("(Y/n) ") : std::string("(y/N) "); };
    if (!Ask("Does your terminal show ANSI colour? " + choices(offered.Ansi), offered.Ansi, &result->Ansi) ||
        !Ask("Use UTF-8 in place of code page 437? " + choices(offered.Utf8), offered.Utf8, &result->Utf8))
        return Ending;
    return LogonEnd::LoggedOn;
}

TerminalChoice GuessTerminal(std::string_view type)
{
    TerminalChoice guess{false, type != "dumb", true};
    for (const std::string_view pc : {"ansi", "pcansi", "scoansi", "syncterm", "cp437", "ibmpc"}) {
        if (type.substr(0, pc.size()) == pc)
            guess.Utf8 = false;
    }
    return guess;
}

const char* LogonEndText(LogonEnd end)
{
    switch (end) {
    case LogonEnd::LoggedOn:
        return "logged on";
    case LogonEnd::WrongPasswords:
        return "three wrong passwords";
    case LogonEnd::Idle:
        return "no key for 60 seconds";
    case LogonEnd::TooFewKeys: return "fewer than 5 keys in a minute";
    case LogonEnd::TriesSpacedOut: return "too many wrong passwords for the name lately";
    case LogonEnd::TooLong:
        return "logon took too long";
    case LogonEnd::HungUp:
        return "hung up at the logon";
    case LogonEnd::Stopped:
        return "node stopped";
    case LogonEnd::CallersFileFailed:
        return "callers file failed";
    case LogonEnd::RegistrationsFull:
        return "no more new callers this hour";
    case LogonEnd::LockedOut: return "name locked out";
    }
    return "";
}
