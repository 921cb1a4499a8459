// The sysop's caller commands from the command line: --add-caller registers
// a caller, the password asked twice without echo (as --reset-password asks
// a new one); the others as caller_admin.h and lockouts.h do them.
#include "sabrnode/add_caller.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <termios.h>
#include <unistd.h>

#include "sabrnode/caller_admin.h"
#include "sabrnode/caller_file.h"
#include "sabrnode/lockouts.h"
#include "sabrnode/node_config.h"

namespace {

// One line of a password from the console, not echoed when it is a terminal.
bool ReadConsolePassword(const char* prompt, std::string* password)
{
    const bool terminal = isatty(STDIN_FILENO);
    termios before {};
    if (terminal) {
        std::fputs(prompt, stderr);
        tcgetattr(STDIN_FILENO, &before);
        termios quiet = before;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    password->clear();
    char c;
    bool ended = false;
    while (read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n') {
            ended = true;
            break;
        }
        if (c != '\r')
            password->push_back(c);
    }
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        std::fputs("\n", stderr);
    }
    return ended || !password->empty();
}

} // namespace

int AddCallerFromConsole()
{
    CallerEntry entry;
    const std::string& name = Config.AddCaller;
    const size_t blank = name.find(' ');
    entry.FirstName = name.substr(0, blank);
    entry.LastName = blank == std::string::npos ? "" : name.substr(blank + 1);
    if (!ValidNamePart(entry.FirstName) || !ValidNamePart(entry.LastName)) {
        std::fprintf(stderr, "sabrnode: \"%s\" is not a first and a last name: each starts with a letter and "
                             "holds only letters and ' - . (at most 17)\n", name.c_str());
        return 2;
    }
    CallerEntry existing;
    if (FindCaller(CallersFilePath(), entry.FirstName, entry.LastName, &existing) == Lookup::Found) {
        std::fprintf(stderr, "sabrnode: %s is already registered\n", FullName(entry).c_str());
        return 1;
    }
    std::string first;
    std::string second;
    if (!ReadConsolePassword("Password: ", &first) || !ReadConsolePassword("Again: ", &second)) {
        std::fputs("sabrnode: no password given\n", stderr);
        return 1;
    }
    const bool same = first == second;
    const bool fits = first.size() >= ShortestPassword && first.size() <= LongestPassword;
    if (same && fits)
        entry.PasswordHash = HashPassword(first);
    explicit_bzero(first.data(), first.size());
    explicit_bzero(second.data(), second.size());
    if (!same || !fits) {
        std::fputs(!same ? "sabrnode: the two passwords differ\n" : "sabrnode: a password has 6 to 40 characters\n",
                   stderr);
        return 1;
    }
    const Registration result = RegisterCaller(CallersFilePath(), entry);
    if (result != Registration::Registered) {
        std::fprintf(stderr, "sabrnode: %s\n", result == Registration::NameTaken
                                                   ? "that name is already registered"
                                                   : ("cannot write " + CallersFilePath()).c_str());
        return 1;
    }
    std::printf("%s registered.\n", FullName(entry).c_str());
    return 0;
}

int CallerCommandFromConsole()
{
    const std::string& command = Config.CallerCommand;
    const std::string& target = Config.CallerTarget;
    std::string message;
    bool done = false;
    if (command == "list-callers") {
        done = ListCallers(&message);
        if (!done)
            message = "cannot read " + CallersFilePath();
        for (const std::string& line : ReadLockouts())
            if (line.rfind("address ", 0) == 0)
                message += line.substr(8) + "\t-\tlocked out\n";
    } else if (command == "remove-caller") {
        done = RemoveCaller(target, &message);
    } else if (command == "lock-out" || command == "unlock") {
        done = ChangeLockout(target, command == "lock-out", &message);
    } else if (command == "mark-sysop" || command == "unmark-sysop") {
        done = ChangeSysopMark(target, command == "mark-sysop", &message);
    } else if (command == "reset-password") {
        std::string first;
        std::string second;
        if (!ReadConsolePassword("New password: ", &first) || !ReadConsolePassword("Again: ", &second))
            message = "no password given";
        else if (first != second)
            message = "the two passwords differ";
        else
            done = ResetPassword(target, first, &message);
        explicit_bzero(first.data(), first.size());
        explicit_bzero(second.data(), second.size());
    }
    if (!message.empty() && message.back() != '\n')
        message += "\n";
    std::fputs(message.c_str(), done ? stdout : stderr);
    if (!done)
        std::fputs("sabrnode: nothing changed\n", stderr);
    return done ? 0 : 1;
}
