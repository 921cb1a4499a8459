// The node's callers managed by the sysop: listed, removed with their
// player, given a new password.
#include "sabrnode/caller_admin.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sabrnode/caller_file.h"
#include "sabrnode/lockouts.h"
#include "sabrnode/node_config.h"

namespace {

// sabrout's exit code when a call is in progress and nothing was removed.
constexpr int SabroutCallInProgress = 32;

bool SplitName(const std::string& name, std::string* first, std::string* last, std::string* message)
{
    const size_t blank = name.find(' ');
    *first = name.substr(0, blank);
    *last = blank == std::string::npos ? "" : name.substr(blank + 1);
    if (ValidNamePart(*first) && ValidNamePart(*last))
        return true;
    *message = "\"" + name + "\" is not a first and a last name";
    return false;
}

// Runs sabrout in the game directory to remove the player of the real
// name; its exit code (-1 when it could not run) and what it wrote.
int RunSabrout(const std::string& realName, std::string* output)
{
    int input[2];
    int shown[2];
    if (pipe2(input, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(shown, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return -1;
    }
    const std::string program = SabroutProgram();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        dup2(shown[1], STDOUT_FILENO);
        dup2(shown[1], STDERR_FILENO);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        char* const argv[] = {const_cast<char*>(program.c_str()), nullptr};
        if (chdir(Config.GameDirectory.c_str()) == 0)
            execv(program.c_str(), argv);
        _exit(127);
    }
    close(input[0]);
    close(shown[1]);
    // The name at its prompt, then Q at "<M>ore <Q>uit".
    const std::string answers = realName + "\nQ";
    (void)!write(input[1], answers.data(), answers.size());
    close(input[1]);
    char buffer[4096];
    ssize_t got;
    while ((got = read(shown[0], buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        output->append(buffer, static_cast<size_t>(got));
    }
    close(shown[0]);
    int status = 0;
    if (pid < 0)
        return -1;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

bool ListCallers(std::string* list)
{
    std::vector<CallerEntry> callers;
    if (!ReadAllCallers(CallersFilePath(), &callers))
        return false;
    list->clear();
    for (const CallerEntry& caller : callers) {
        const TerminalChoice& terminal = caller.Terminal;
        *list += FullName(caller) + "\t" +
                 (terminal.Known
                      ? std::string(terminal.Ansi ? "ansi" : "plain") + " " + (terminal.Utf8 ? "utf8" : "cp437")
                      : "-") +
                 "\t" + (NameLockedOut(caller.FirstName, caller.LastName) ? "locked out" : "") +
                 (MarkedSysop(caller.FirstName, caller.LastName) ? "\tsysop" : "") + "\n";
    }
    return true;
}

bool RemoveCaller(const std::string& name, std::string* message)
{
    std::string first;
    std::string last;
    if (!SplitName(name, &first, &last, message))
        return false;
    CallerEntry entry;
    const Lookup found = FindCaller(CallersFilePath(), first, last, &entry);
    if (found != Lookup::Found) {
        *message = found == Lookup::NotFound ? name + " is not a registered caller"
                                             : "cannot read " + CallersFilePath();
        return false;
    }
    std::string output;
    const int code = RunSabrout(FullName(entry), &output);
    if (code == SabroutCallInProgress) {
        *message = "a call is in progress: nothing removed (a player is removed only while no call is)";
        return false;
    }
    if (code != 0) {
        *message = "sabrout (" + SabroutProgram() + ") ended with exit code " + std::to_string(code) + ": nothing removed";
        return false;
    }
    const bool player = output.find("deleted from user records.") != std::string::npos;
    if (RemoveCallerEntry(CallersFilePath(), first, last) != Lookup::Found) {
        *message = "cannot rewrite " + CallersFilePath() + (player ? "; the game's player was removed" : "");
        return false;
    }
    // A caller who registers the name again later is no sysop.
    std::string unmarked;
    if (MarkedSysop(first, last))
        ChangeSysopMark(FullName(entry), false, &unmarked);
    *message = FullName(entry) + " removed" +
               (player ? ", and the game's player" : "; the game had no player of that name");
    return true;
}

bool ResetPassword(const std::string& name, const std::string& password, std::string* message)
{
    std::string first;
    std::string last;
    if (!SplitName(name, &first, &last, message))
        return false;
    if (password.size() < ShortestPassword || password.size() > LongestPassword) {
        *message = "a password has 6 to 40 characters";
        return false;
    }
    switch (SetPasswordHash(CallersFilePath(), first, last, HashPassword(password))) {
    case Lookup::Found: *message = name + " has a new password"; return true;
    case Lookup::NotFound: *message = name + " is not a registered caller"; return false;
    case Lookup::Unreadable: break;
    }
    *message = "cannot rewrite " + CallersFilePath();
    return false;
}
