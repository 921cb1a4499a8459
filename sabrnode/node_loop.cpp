// The node's poll loop: signals, the lines' channels and local channels,
// the telnet port, the web front's channel, the callers turned away and the
// sysop's consoles, until the node stops.
#include "sabrnode/node_loop.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/node_children.h"
#include "sabrnode/node_lines.h"
#include "sabrnode/node_listeners.h"
#include "sabrnode/signal_pipe.h"
#include "sabrnode/sysop_console.h"
#include "sabrnode/web_front_process.h"

bool Stopping = false;

namespace {

// The earlier of two poll timeouts, -1 being none.
int EarlierTimeout(int timeout, int64_t untilMs)
{
    const auto left = static_cast<int>(std::max<int64_t>(0, untilMs - NowMs()));
    return timeout < 0 ? left : std::min(timeout, left);
}

} // namespace

int ServeCallers()
{
    for (;;) {
        const bool accepting = NowMs() >= AcceptPausedUntilMs;
        std::vector<pollfd> checks = {{SignalPipe(), POLLIN, 0},
                                      {accepting ? TelnetListener : -1, POLLIN, 0},
                                      {Web.Channel, POLLIN, 0}};
        int timeout = accepting ? -1 : EarlierTimeout(-1, AcceptPausedUntilMs);
        if (Web.RestartAtMs >= 0)
            timeout = EarlierTimeout(timeout, Web.RestartAtMs);
        for (const LineProcess& line : Lines)
            checks.push_back({line.Channel, POLLIN, 0}); // a negative descriptor is skipped
        const size_t firstScreen = checks.size();
        for (const LineProcess& line : Lines)
            checks.push_back({line.Local, POLLIN, 0});
        const size_t firstConsole = checks.size();
        AddConsolePolls(&checks);
        const size_t firstTurnaway = checks.size();
        for (const Turnaway& turnaway : Turnaways) {
            checks.push_back({turnaway.Socket, POLLIN, 0});
            timeout = EarlierTimeout(timeout, turnaway.DeadlineMs);
        }
        if (poll(checks.data(), checks.size(), timeout) < 0 && errno != EINTR)
            return 1;
        if (checks[0].revents & POLLIN) {
            const SignalsSeen seen = TakeSignals();
            if (seen.ChildEnded)
                ReapChildren();
            if (seen.StopRequested) {
                // The web front stays until the lines have told their
                // browsers that the node is closing.
                Stopping = true;
                close(TelnetListener);
                LogNodeEvent("stopping");
                StopConsoles();
                StopLines();
                StopWebFront();
                for (const Turnaway& turnaway : Turnaways)
                    close(turnaway.Socket);
                LogNodeEvent("stopped");
                return 0;
            }
        }
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (checks[3 + i].revents && Lines[i].Channel == checks[3 + i].fd)
                ReadLineChannel(i);
        }
        for (size_t i = 0; i < Lines.size(); ++i) {
            if (checks[firstScreen + i].revents && Lines[i].Local == checks[firstScreen + i].fd)
                ReadLineScreen(i);
        }
        TendConsoles(checks, firstConsole);
        TendTurnaways(checks, firstTurnaway);
        if (checks[1].revents & POLLIN)
            AcceptCaller(TelnetListener);
        if (checks[2].revents && checks[2].fd == Web.Channel)
            ReadWebChannel();
        if (Web.RestartAtMs >= 0 && NowMs() >= Web.RestartAtMs && !StartWebFront())
            Web.RestartAtMs = NowMs() + 1000;
    }
}
