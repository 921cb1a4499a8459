// The web front's lifecycle in the node: started, awaited, read, started
// again after it died, stopped with the node.
#include "sabrnode/web_front_process.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/node_children.h"
#include "sabrnode/node_lines.h"
#include "sabrnode/node_loop.h"
#include "sabrnode/signal_pipe.h"
#include "sabrnode/sysop_console.h"
#include "sabrnode/web_front.h"
#include "sabrnode/web_link.h"
#include "sabrnode/wrong_passwords.h"

WebFrontProcess Web;

bool StartWebFront()
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return false;
    sigset_t before;
    const pid_t pid = ForkChild(&before);
    if (pid == 0) {
        const int listener = Web.Listener;
        Web.Listener = -1;
        CloseNodeDescriptors();
        close(ends[0]);
        // It ends with the node, and a stop of the node by Ctrl-C or
        // SIGHUP reaches it only once the lines have said goodbye (the
        // node then closes its channel).
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        ResetSignalsForProgram();
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        signal(SIGPIPE, SIG_IGN);
        RunWebFront(listener, ends[1]);
    }
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return false;
    }
    Web.Pid = pid;
    Web.Channel = ends[0];
    Web.RestartAtMs = -1;
    return true;
}

bool WaitForWebFront()
{
    const int64_t deadline = NowMs() + 10000;
    for (int64_t left; (left = deadline - NowMs()) > 0;) {
        pollfd check {Web.Channel, POLLIN, 0};
        if (poll(&check, 1, static_cast<int>(left)) < 0 && errno != EINTR)
            return false;
        char kind;
        std::string text;
        int descriptor;
        bool ended;
        while (ReceiveChannelMessage(Web.Channel, &kind, &text, &descriptor, &ended)) {
            if (descriptor >= 0)
                close(descriptor);
            if (kind == WebLogMessage)
                LogNodeEvent(text);
            if (kind == WebReadyMessage)
                return true;
        }
        if (ended)
            return false;
    }
    return false;
}

void ReadWebChannel()
{
    char kind;
    std::string text;
    int descriptor;
    bool ended = false;
    while (Web.Channel >= 0 && ReceiveChannelMessage(Web.Channel, &kind, &text, &descriptor, &ended)) {
        if (kind == WebCallerMessage && descriptor >= 0) {
            TakeCaller(descriptor, text, true);
            continue;
        }
        if (kind == WebSysopMessage && descriptor >= 0) {
            AddWebConsole(descriptor, text);
            continue;
        }
        if (kind == WebPasswordTryMessage) {
            const size_t tab = text.find('\t');
            const PasswordTry given = TakePasswordTry(tab == std::string::npos ? "" : text.substr(tab + 1), NowMs(),
                                                      LongestDelayMs);
            SendChannelMessage(Web.Channel, WebTryAnswerMessage,
                               text.substr(0, tab) + "\t" + std::to_string(given.WaitMs), -1);
            continue;
        }
        if (kind == WebRightPasswordMessage) {
            ForgetWrongPasswords(text);
            continue;
        }
        if (descriptor >= 0)
            close(descriptor);
        if (kind == WebLogMessage)
            LogNodeEvent(text);
    }
    // A web front that has gone; it is reaped and started again.
    if (Web.Channel >= 0 && ended) {
        close(Web.Channel);
        Web.Channel = -1;
    }
}

void WebFrontEnded()
{
    ReadWebChannel();
    if (Web.Channel >= 0)
        close(Web.Channel);
    Web.Channel = -1;
    Web.Pid = 0;
    if (!Stopping) {
        LogNodeEvent("the web front ended abnormally; it starts again in a second");
        Web.RestartAtMs = NowMs() + 1000;
    }
}

void StopWebFront()
{
    if (Web.Channel >= 0)
        close(Web.Channel);
    const int64_t deadline = NowMs() + 5000;
    while (Web.Pid > 0) {
        pid_t done;
        while ((done = waitpid(Web.Pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
        }
        if (done != 0)
            break;
        const int64_t left = deadline - NowMs();
        if (left <= 0) {
            kill(Web.Pid, SIGKILL);
            while (waitpid(Web.Pid, nullptr, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        pollfd check {SignalPipe(), POLLIN, 0};
        poll(&check, 1, static_cast<int>(left));
        TakeSignals();
    }
    Web = WebFrontProcess{};
}
