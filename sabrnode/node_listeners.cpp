// The node's listening sockets and the callers that come in on them: the
// telnet port's accepts, and callers turned away with a busy message.
#include "sabrnode/node_listeners.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_address.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/node_lines.h"
#include "sabrnode/web_link.h"

int TelnetListener = -1;
std::vector<Turnaway> Turnaways;
int64_t AcceptPausedUntilMs = 0;

namespace {

constexpr size_t MostTurnaways = 32;

std::string PeerText(const sockaddr_storage& peer, socklen_t length)
{
    char host[NI_MAXHOST] = "?";
    getnameinfo(reinterpret_cast<const sockaddr*>(&peer), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}

} // namespace

int OpenListener(const std::string& address, int portNumber, std::string* host, std::string* service)
{
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(portNumber);
    if (const int error = getaddrinfo(address.c_str(), port.c_str(), &hints, &found)) {
        std::fprintf(stderr, "sabrnode: address %s: %s\n", address.c_str(), gai_strerror(error));
        return -1;
    }
    const int listener = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    if (listener < 0 || setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) != 0 ||
        bind(listener, found->ai_addr, found->ai_addrlen) != 0 || listen(listener, 16) != 0) {
        std::fprintf(stderr, "sabrnode: cannot listen on %s port %d: %s\n", address.c_str(), portNumber,
                     std::strerror(errno));
        freeaddrinfo(found);
        if (listener >= 0)
            close(listener);
        return -1;
    }
    freeaddrinfo(found);
    sockaddr_storage bound {};
    socklen_t length = sizeof bound;
    getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length);
    char hostText[NI_MAXHOST] = "?";
    char serviceText[NI_MAXSERV] = "?";
    getnameinfo(reinterpret_cast<sockaddr*>(&bound), length, hostText, sizeof hostText, serviceText,
                sizeof serviceText, NI_NUMERICHOST | NI_NUMERICSERV);
    *host = hostText;
    *service = serviceText;
    return listener;
}

void TurnAway(int socket, const std::string& peer, bool web, const std::string& message, const std::string& why)
{
    LogNodeEvent("busy: " + peer + " turned away, " + why);
    if (web) {
        const std::string shown = std::string(1, WebOutputRecord) + "\r\n" + message + "\r\n";
        const std::string reason = std::string(1, WebBusyRecord) + message;
        for (const std::string& record : {shown, reason})
            (void)!send(socket, record.data(), record.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(socket);
        return;
    }
    const std::string shown = "\r\n" + message + "\r\n";
    fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) | O_NONBLOCK);
    (void)!send(socket, shown.data(), shown.size(), MSG_NOSIGNAL);
    shutdown(socket, SHUT_WR);
    if (Turnaways.size() >= MostTurnaways) {
        close(socket);
        return;
    }
    Turnaways.push_back({socket, NowMs() + 2000});
}

void TendTurnaways(const std::vector<pollfd>& checks, size_t first)
{
    const int64_t now = NowMs();
    for (size_t i = Turnaways.size(); i-- > 0;) {
        bool done = now >= Turnaways[i].DeadlineMs;
        if (!done && first + i < checks.size() && checks[first + i].revents) {
            char buffer[1024];
            const ssize_t got = recv(Turnaways[i].Socket, buffer, sizeof buffer, 0);
            done = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
        }
        if (done) {
            close(Turnaways[i].Socket);
            Turnaways.erase(Turnaways.begin() + static_cast<long>(i));
        }
    }
}

void AcceptCaller(int listener)
{
    sockaddr_storage peer {};
    socklen_t length = sizeof peer;
    const int socket = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (socket < 0) {
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
            LogNodeEvent(std::string("cannot take a call: ") + std::strerror(errno));
            AcceptPausedUntilMs = NowMs() + 1000;
        }
        return;
    }
    const std::string text = PeerText(peer, length);
    const std::string address = CallerAddress(text);
    TakeCaller(socket, address.empty() ? text : address, false);
}
