// The node's listening sockets and the callers that come in on them: the
// telnet port's accepts, and callers turned away with a busy message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <poll.h>

// The telnet port; opened at start, closed when the node stops.
extern int TelnetListener;

// The listening socket, or -1 with the reason on standard error; the
// address and port it listens on, as numbers.
int OpenListener(const std::string& address, int portNumber, std::string* host, std::string* service);

// A caller turned away: the message has gone, the node waits for the
// caller to close (or for the deadline) before closing itself.
struct Turnaway {
    int Socket;
    int64_t DeadlineMs;
};
// The callers turned away still waiting to close; added by TurnAway,
// removed by TendTurnaways.
extern std::vector<Turnaway> Turnaways;

// A caller turned away with the message and, in the log, why. A browser
// caller's page shows the message on the terminal and as the reason; a
// telnet caller's connection is closed once the caller has closed it too
// (or after a deadline).
void TurnAway(int socket, const std::string& peer, bool web, const std::string& message, const std::string& why);

// Reads what a turned-away caller still sends; closes at its end or the deadline.
void TendTurnaways(const std::vector<pollfd>& checks, size_t first);

// While the system has no descriptor to spare, the node stops accepting
// for a moment rather than spin on a listener that stays readable.
extern int64_t AcceptPausedUntilMs;

// Takes the caller waiting on the telnet port to a line, or turns it away.
void AcceptCaller(int listener);
