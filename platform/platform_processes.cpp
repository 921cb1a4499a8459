// The program itself: its start-up, the programs it starts and waits for,
// and its end.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace Platform {

std::string EnvironmentSetting(std::string_view name)
{
    const char* value = std::getenv(std::string(name).c_str());
    return value ? value : "";
}

void StartUp(HangupSignals hangup)
{
    StartSignals(hangup);
    StartLocalScreen();
}

bool RunProgram(std::string_view path)
{
    FlushOutput();
    const std::string program(path);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;

    // The child gets the terminals as they were before the game.
    Keyboard.Terminal.Restore();
    Line.Terminal.Restore();

    const pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), arguments);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    bool started = child > 0;
    if (started) {
        int error = 0;
        ssize_t got;
        do {
            got = read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof error))
            started = false;
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);

    if (Keyboard.IsTerminal)
        MakeKeyboardRaw(Keyboard.Descriptor);
    if (Line.Terminal.Saved)
        MakeLineRaw(Line.ReadDescriptor);
    return started;
}

bool AskToCheckCall(int processId) { return processId > 0 && kill(processId, CheckCallSignalNumber) == 0; }

void ExitProcess(int code)
{
    RemoveUnfinishedReplacements();
    FlushOutput();
    Keyboard.Terminal.Restore();
    Line.Terminal.Restore();
    std::exit(code);
}

void ExitBySignal(int signal)
{
    FlushOutput();
    Keyboard.Terminal.Restore();
    Line.Terminal.Restore();
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    std::exit(128 + signal); // a signal whose default is not to end
}

} // namespace Platform
