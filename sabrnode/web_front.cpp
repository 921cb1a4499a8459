#include "sabrnode/web_front.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <libwebsockets.h>
#include <strings.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_address.h"
#include "sabrnode/caller_file.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/console_link.h"
#include "sabrnode/lockouts.h"
#include "sabrnode/node_config.h"
#include "sabrnode/web_link.h"
#include "sabrnode/wrong_passwords.h"

namespace {

// The close code of a call turned away because no line is free for it:
// "try again later".
constexpr int TryAgainLater = 1013;

int Channel = -1;          // to the node
int Listener = -1;         // the web port
lws* ListenerLink = nullptr;
lws_vhost* Host = nullptr;
// Once the node has gone the front takes no more callers and ends when the
// last one's WebSocket has closed (its reason said), or after a few seconds.
bool Draining = false;
int OpenCalls = 0;
constexpr unsigned DrainSeconds = 3;

// One browser caller: the WebSocket, the line's end of the socket pair and
// what waits for either.
struct WebCall {
    lws* Browser = nullptr;
    lws* Line = nullptr;       // while the line's socket is open
    std::string ToBrowser;
    std::string ToLine;
    size_t MessageBytes = 0;   // of the browser's message coming in
    bool LinePaused = false;   // not read while the browser is behind
    bool BrowserPaused = false;
    bool Ending = false;       // closes once ToBrowser has gone
    int CloseCode = LWS_CLOSE_STATUS_NORMAL;
    std::string CloseReason;
};

// lws's memory for each WebSocket of the caller protocol, zeroed by lws.
struct CallerSession {
    WebCall* Call;
    char Address[64]; // the caller's (CallerOf), for the node and the log
};

void Log(const std::string& text) { SendChannelMessage(Channel, WebLogMessage, text, -1); }

// The caller's address: the browser's own, or for a WebSocket from the
// sysop's reverse proxy the one the proxy names in X-Forwarded-For (the
// proxy's own where it names none).
std::string CallerOf(lws* wsi)
{
    char peer[64] = "?";
    lws_get_peer_simple(wsi, peer, sizeof peer);
    const std::string address = CallerAddress(peer);
    if (address.empty())
        return peer;
    const int length = lws_hdr_total_length(wsi, WSI_TOKEN_X_FORWARDED_FOR);
    if (Config.WebProxy.empty() || address != Config.WebProxy || length <= 0)
        return address;
    std::string forwarded(static_cast<size_t>(length) + 1, '\0');
    if (lws_hdr_copy(wsi, forwarded.data(), length + 1, WSI_TOKEN_X_FORWARDED_FOR) <= 0)
        return address;
    const std::string browser = ForwardedAddress(forwarded.c_str());
    return browser.empty() ? address : browser;
}

// A WebSocket only from the page this front serves: the Origin the browser
// names must be the host the request went to. A page of another site in
// the caller's browser cannot then reach the node (the browser would let
// it, the port being its own machine's).
bool SameOrigin(lws* wsi)
{
    char origin[256];
    char host[256];
    if (lws_hdr_copy(wsi, origin, sizeof origin, WSI_TOKEN_ORIGIN) <= 0 ||
        lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) <= 0)
        return false;
    const std::string_view named(origin);
    const size_t scheme = named.find("://");
    return scheme != std::string_view::npos && strcasecmp(origin + scheme + 3, host) == 0;
}

// The request's Host names this node: its address or a name it was given
// (--web-host), never another site's name that leads here.
bool OwnHost(lws* wsi)
{
    char host[256];
    return lws_hdr_copy(wsi, host, sizeof host, WSI_TOKEN_HOST) > 0 && HostAllowed(host, Config.WebHosts);
}

// The WebSocket asks for the call's path, "/call" (a query aside).
bool CallPath(lws* wsi)
{
    char path[256];
    if (lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_GET_URI) <= 0)
        return false;
    const std::string_view asked(path);
    return asked.substr(0, asked.find('?')) == "/call";
}

// Closes the call's WebSocket with the code and reason once what waits for
// the browser has gone; the first reason given is the one shown.
void EndCall(WebCall* call, int code, std::string_view reason)
{
    if (!call->Ending) {
        call->Ending = true;
        call->CloseCode = code;
        call->CloseReason = reason.substr(0, 120); // a close frame's reason has room for 123 bytes
    }
    lws_callback_on_writable(call->Browser);
}

// Hands the browser's keys to the line as far as its socket takes them,
// and holds the browser back while many wait.
void SendKeys(WebCall* call)
{
    while (call->Line && !call->ToLine.empty()) {
        const size_t size = std::min(call->ToLine.size(), WebRecordText);
        const int line = lws_get_socket_fd(call->Line);
        const ssize_t sent = send(line, call->ToLine.data(), size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            lws_callback_on_writable(call->Line);
            break;
        }
        if (sent < 0) {
            call->ToLine.clear();
            break;
        }
        call->ToLine.erase(0, static_cast<size_t>(sent));
    }
    const bool pause = call->ToLine.size() >= WebBacklog;
    if (pause != call->BrowserPaused) {
        call->BrowserPaused = pause;
        lws_rx_flow_control(call->Browser, pause ? 0 : 1);
    }
}

// Takes the line's records: bytes for the browser, or the end of the call.
// False once the line has closed.
bool ReadLine(WebCall* call, int line)
{
    while (call->ToBrowser.size() < WebBacklog) {
        char record[1 + WebRecordText];
        const ssize_t got = recv(line, record, sizeof record, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (got <= 0) {
            EndCall(call, LWS_CLOSE_STATUS_NORMAL, "the call ended");
            return false;
        }
        const std::string_view text(record + 1, static_cast<size_t>(got - 1));
        if (record[0] == WebOutputRecord)
            call->ToBrowser.append(text);
        else if (record[0] == WebEndRecord)
            EndCall(call, LWS_CLOSE_STATUS_NORMAL, text);
        else if (record[0] == WebBusyRecord)
            EndCall(call, TryAgainLater, text);
        lws_callback_on_writable(call->Browser);
    }
    call->LinePaused = call->ToBrowser.size() >= WebBacklog;
    if (call->LinePaused)
        lws_rx_flow_control(call->Line, 0);
    return true;
}

// A new browser caller from the address: a socket pair, one end to the
// node for a line, the other adopted here.
void StartCall(lws* wsi, WebCall* call, const std::string& address)
{
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        EndCall(call, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, "the node cannot take a call just now");
        return;
    }
    const bool handed = SendChannelMessage(Channel, WebCallerMessage, address, ends[1]);
    close(ends[1]);
    lws_sock_file_fd_type line {};
    line.filefd = ends[0];
    call->Line = handed ? lws_adopt_descriptor_vhost(Host, LWS_ADOPT_RAW_FILE_DESC, line, "sabrnode-line", wsi)
                        : nullptr;
    if (!call->Line) {
        close(ends[0]);
        EndCall(call, LWS_CLOSE_STATUS_UNEXPECTED_CONDITION, "the node cannot take a call just now");
        return;
    }
    lws_set_opaque_user_data(call->Line, call);
}

// Sends the next piece of what waits for the browser; closes the WebSocket
// when nothing waits and the call is over. Nonzero closes.
int WriteToBrowser(lws* wsi, WebCall* call)
{
    if (call->ToBrowser.empty()) {
        if (!call->Ending)
            return 0;
        lws_close_reason(wsi, static_cast<lws_close_status>(call->CloseCode),
                         reinterpret_cast<unsigned char*>(call->CloseReason.data()), call->CloseReason.size());
        return -1;
    }
    unsigned char buffer[LWS_PRE + WebRecordText];
    const size_t size = std::min(call->ToBrowser.size(), WebRecordText);
    std::memcpy(buffer + LWS_PRE, call->ToBrowser.data(), size);
    if (lws_write(wsi, buffer + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size))
        return -1;
    call->ToBrowser.erase(0, size);
    if (call->LinePaused && call->Line && call->ToBrowser.size() < WebBacklog / 2) {
        call->LinePaused = false;
        lws_rx_flow_control(call->Line, 1);
    }
    if (!call->ToBrowser.empty() || call->Ending)
        lws_callback_on_writable(wsi);
    return 0;
}

int OnCaller(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    auto* session = static_cast<CallerSession*>(user);
    WebCall* call = session ? session->Call : nullptr;
    switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
        // The headers are at hand only until the WebSocket is established.
        const std::string address = CallerOf(wsi);
        if (!OwnHost(wsi)) {
            Log("web: " + address + " refused: a Host that is not this node's (see --web-host)");
            return -1;
        }
        if (!CallPath(wsi)) {
            Log("web: " + address + " refused: a WebSocket on another path than /call");
            return -1;
        }
        if (!SameOrigin(wsi)) {
            Log("web: " + address + " refused: a page of another site");
            return -1;
        }
        address.copy(session->Address, sizeof session->Address - 1);
        return 0;
    }
    case LWS_CALLBACK_ESTABLISHED:
        ++OpenCalls;
        session->Call = new WebCall;
        session->Call->Browser = wsi;
        StartCall(wsi, session->Call, session->Address);
        return 0;
    case LWS_CALLBACK_RECEIVE: {
        if (!call || call->Ending)
            return 0;
        const char* refusal = nullptr;
        call->MessageBytes += length;
        if (lws_frame_is_binary(wsi))
            refusal = "keys come as text";
        else if (call->MessageBytes + lws_remaining_packet_payload(wsi) > LongestKeyMessage)
            refusal = "a message longer than any key";
        if (refusal) {
            Log("web: " + std::string(session->Address) + " cut off: " + refusal);
            const auto code = lws_frame_is_binary(wsi) ? LWS_CLOSE_STATUS_UNACCEPTABLE_OPCODE
                                                       : LWS_CLOSE_STATUS_MESSAGE_TOO_LARGE;
            lws_close_reason(wsi, code, reinterpret_cast<unsigned char*>(const_cast<char*>(refusal)),
                             std::strlen(refusal));
            return -1;
        }
        if (lws_is_final_fragment(wsi))
            call->MessageBytes = 0;
        call->ToLine.append(static_cast<const char*>(in), length);
        SendKeys(call);
        return 0;
    }
    case LWS_CALLBACK_SERVER_WRITEABLE:
        return call ? WriteToBrowser(wsi, call) : 0;
    case LWS_CALLBACK_CLOSED:
        // Also for a WebSocket refused before it was established. lws has
        // closed the line's end already: a child goes with its parent.
        if (!call)
            return 0;
        delete call;
        session->Call = nullptr;
        if (--OpenCalls == 0 && Draining)
            _exit(0);
        return 0;
    default:
        return 0;
    }
}

// The sysop's web console. A registered caller whom the sysop has marked
// as sysop (lockouts.h) logs on at /sysop/logon with the caller's password,
// under the same spacing of wrong tries as the logon of a call, and gets a
// session cookie; the sysop's pages (every path under /sysop) and the
// console's WebSocket are refused to a request without one. The console's
// WebSocket carries the frames of the node's console (console_link.h) both
// ways, to a console socket that the node takes over the channel.

constexpr const char* SessionCookie = "sabrnode-sysop";
constexpr int64_t SessionMs = 8LL * 60 * 60 * 1000;
constexpr size_t MostSessions = 64;
// The most a console may have waiting before it is cut off.
constexpr size_t LongestConsoleBacklog = 1 << 20;

struct SysopSession {
    std::string Token; // the cookie's value: 32 random bytes in hex
    std::string First;
    std::string Last;
    int64_t EndsMs = 0;
};
std::vector<SysopSession> Sessions;

// A new session's token; empty when the system has no random bytes.
std::string NewToken()
{
    unsigned char bytes[32];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        return "";
    std::string token;
    for (const unsigned char byte : bytes) {
        token.push_back("0123456789abcdef"[byte >> 4]);
        token.push_back("0123456789abcdef"[byte & 15]);
    }
    return token;
}

// The same text, compared in a time that does not depend on where they differ.
bool SameToken(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

// The sysop whose session the request's cookie names ("First Last"), while
// the session lasts and the caller is still marked as sysop; empty for
// anyone else.
std::string SysopOfRequest(lws* wsi)
{
    char value[128];
    size_t size = sizeof value;
    if (lws_http_cookie_get(wsi, SessionCookie, value, &size) != 0)
        return "";
    const int64_t now = NowMs();
    std::erase_if(Sessions, [now](const SysopSession& session) { return session.EndsMs <= now; });
    for (const SysopSession& session : Sessions)
        if (SameToken(session.Token, std::string_view(value, size)))
            return MarkedSysop(session.First, session.Last) ? session.First + " " + session.Last : "";
    return "";
}

// The request's session ends: its cookie opens nothing any more.
void EndSession(lws* wsi)
{
    char value[128];
    size_t size = sizeof value;
    if (lws_http_cookie_get(wsi, SessionCookie, value, &size) == 0)
        std::erase_if(Sessions, [&](const SysopSession& session) {
            return SameToken(session.Token, std::string_view(value, size));
        });
}

// The request's path, a query aside.
std::string PathOf(lws* wsi)
{
    char path[256];
    if (lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_GET_URI) <= 0 &&
        lws_hdr_copy(wsi, path, sizeof path, WSI_TOKEN_POST_URI) <= 0)
        return "";
    const std::string asked(path);
    return asked.substr(0, asked.find('?'));
}

// The request came through the sysop's TLS proxy: the cookie is Secure.
bool ThroughTlsProxy(lws* wsi)
{
    char peer[64] = "?";
    char scheme[16];
    lws_get_peer_simple(wsi, peer, sizeof peer);
    return !Config.WebProxy.empty() && CallerAddress(peer) == Config.WebProxy &&
           lws_hdr_custom_copy(wsi, scheme, sizeof scheme, "x-forwarded-proto:", 18) > 0 &&
           strcasecmp(scheme, "https") == 0;
}

// A sysop's logon on its way: the request's body ("First", "Last" and the
// password on lines of their own), then the answer. lws zeroes it.
struct LogonRequest {
    uint64_t TryId; // while the node's answer to the try is awaited
    char Body[128];
    size_t Size;
    bool TooLong;
    bool Secure;
    bool HeadersSent;
    int Status;
    char Address[64];
    char Cookie[160];
    char Answer[64];
};

// The logons awaiting the node's answer to their try, by the try's number.
std::map<uint64_t, lws*> PendingTries;
uint64_t LastTryId = 0;

void AnswerLogon(lws* wsi, LogonRequest* request, int status, const std::string& cookie, const char* answer)
{
    request->Status = status;
    cookie.copy(request->Cookie, sizeof request->Cookie - 1);
    std::strncpy(request->Answer, answer, sizeof request->Answer - 1);
    lws_callback_on_writable(wsi);
}

// Checks the name and password once the try's wait is over.
void CheckLogon(lws* wsi, LogonRequest* request)
{
    std::string body(request->Body, request->Size);
    const size_t first = body.find('\n');
    const size_t second = first == std::string::npos ? first : body.find('\n', first + 1);
    const std::string firstName = body.substr(0, first);
    const std::string lastName = second == std::string::npos ? "" : body.substr(first + 1, second - first - 1);
    std::string password = second == std::string::npos ? "" : body.substr(second + 1);
    explicit_bzero(body.data(), body.size());
    explicit_bzero(request->Body, sizeof request->Body);
    CallerEntry entry;
    const bool right = FindCaller(CallersFilePath(), firstName, lastName, &entry) == Lookup::Found &&
                       PasswordMatches(password, entry.PasswordHash);
    explicit_bzero(password.data(), password.size());
    const std::string name = right ? FullName(entry) : firstName + " " + lastName;
    if (!right || !MarkedSysop(entry.FirstName, entry.LastName) || NameLockedOut(entry.FirstName, entry.LastName)) {
        Log("web: " + std::string(request->Address) + " refused the sysop's logon as " + LoggedName(name));
        AnswerLogon(wsi, request, HTTP_STATUS_FORBIDDEN, "", "no sysop of that name and password");
        return;
    }
    SendChannelMessage(Channel, WebRightPasswordMessage, name, -1);
    SysopSession session{NewToken(), entry.FirstName, entry.LastName, NowMs() + SessionMs};
    if (session.Token.empty()) {
        AnswerLogon(wsi, request, HTTP_STATUS_SERVICE_UNAVAILABLE, "", "no session just now");
        return;
    }
    if (Sessions.size() >= MostSessions)
        Sessions.erase(Sessions.begin());
    Sessions.push_back(session);
    Log("web: the sysop " + name + " logged on to the web console from " + request->Address);
    AnswerLogon(wsi, request, HTTP_STATUS_OK,
                std::string(SessionCookie) + "=" + session.Token +
                    "; Path=/; Max-Age=" + std::to_string(SessionMs / 1000) + "; HttpOnly; SameSite=Strict" +
                    (request->Secure ? "; Secure" : ""),
                "ok");
}

// Writes the answer: the headers, then (at the next chance) the text.
int WriteLogonAnswer(lws* wsi, LogonRequest* request)
{
    unsigned char buffer[LWS_PRE + 1024];
    unsigned char* start = buffer + LWS_PRE;
    unsigned char* at = start;
    unsigned char* end = buffer + sizeof buffer - 1;
    const size_t length = std::strlen(request->Answer);
    if (!request->HeadersSent) {
        if (lws_add_http_common_headers(wsi, static_cast<unsigned>(request->Status), "text/plain", length, &at, end) ||
            lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("cache-control:"),
                                        reinterpret_cast<const unsigned char*>("no-store"), 8, &at, end) ||
            (request->Cookie[0] &&
             lws_add_http_header_by_name(wsi, reinterpret_cast<const unsigned char*>("set-cookie:"),
                                         reinterpret_cast<const unsigned char*>(request->Cookie),
                                         static_cast<int>(std::strlen(request->Cookie)), &at, end)) ||
            lws_finalize_write_http_header(wsi, start, &at, end))
            return -1;
        request->HeadersSent = true;
        lws_callback_on_writable(wsi);
        return 0;
    }
    std::memcpy(start, request->Answer, length);
    if (lws_write(wsi, start, length, LWS_WRITE_HTTP_FINAL) != static_cast<int>(length))
        return -1;
    return lws_http_transaction_completed(wsi) ? -1 : 0;
}

// POST /sysop/logon from the node's own page, and /sysop/logoff (only
// with a sysop's session, as every path under /sysop but the logon).
int OnLogon(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    auto* request = static_cast<LogonRequest*>(user);
    switch (reason) {
    case LWS_CALLBACK_HTTP: {
        if (lws_hdr_total_length(wsi, WSI_TOKEN_POST_URI) <= 0) {
            lws_return_http_status(wsi, HTTP_STATUS_METHOD_NOT_ALLOWED, "a logon is posted");
            return -1;
        }
        *request = LogonRequest{};
        const std::string address = CallerOf(wsi);
        address.copy(request->Address, sizeof request->Address - 1);
        if (!SameOrigin(wsi)) {
            Log("web: " + address + " refused: a sysop's logon from a page of another site");
            lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, "a page of another site");
            return -1;
        }
        request->Secure = ThroughTlsProxy(wsi);
        if (PathOf(wsi) == "/sysop/logoff") {
            const std::string sysop = SysopOfRequest(wsi);
            EndSession(wsi);
            Log("web: the sysop " + sysop + " logged off the web console");
            AnswerLogon(wsi, request, HTTP_STATUS_OK,
                        std::string(SessionCookie) + "=; Path=/; Max-Age=0; HttpOnly; SameSite=Strict" +
                            (request->Secure ? "; Secure" : ""),
                        "logged off");
        }
        return 0;
    }
    case LWS_CALLBACK_HTTP_BODY:
        // A body may come in pieces, an empty one without its bytes.
        if (request->Size + length > sizeof request->Body)
            request->TooLong = true;
        else if (length > 0) {
            std::memcpy(request->Body + request->Size, in, length);
            request->Size += length;
        }
        return 0;
    case LWS_CALLBACK_HTTP_BODY_COMPLETION: {
        if (request->Status) // answered already: a logoff
            return 0;
        if (request->TooLong) {
            AnswerLogon(wsi, request, HTTP_STATUS_REQ_ENTITY_TOO_LARGE, "", "a logon longer than any name");
            return 0;
        }
        // The try is the name's as the logon of a call takes it: "First Last".
        const std::string_view body(request->Body, request->Size);
        const size_t first = body.find('\n');
        const size_t second = first == std::string_view::npos ? first : body.find('\n', first + 1);
        std::string name(body.substr(0, second == std::string_view::npos ? 0 : second));
        std::replace(name.begin(), name.end(), '\n', ' ');
        // The node spaces the tries out over its lines and this port alike;
        // the answer comes on the channel (TakeTryAnswer).
        request->TryId = ++LastTryId;
        if (Channel < 0 ||
            !SendChannelMessage(Channel, WebPasswordTryMessage, std::to_string(request->TryId) + "\t" + name, -1)) {
            AnswerLogon(wsi, request, HTTP_STATUS_SERVICE_UNAVAILABLE, "", "the node cannot check a logon just now");
            return 0;
        }
        PendingTries[request->TryId] = wsi;
        lws_set_timeout(wsi, PENDING_TIMEOUT_HTTP_CONTENT, static_cast<int>(LongestDelayMs / 1000 + 30));
        return 0;
    }
    case LWS_CALLBACK_TIMER: CheckLogon(wsi, request); return 0;
    case LWS_CALLBACK_CLOSED_HTTP:
    case LWS_CALLBACK_HTTP_DROP_PROTOCOL:
        if (request && request->TryId)
            PendingTries.erase(request->TryId);
        return lws_callback_http_dummy(wsi, reason, user, in, length);
    case LWS_CALLBACK_HTTP_WRITEABLE: return request->Status ? WriteLogonAnswer(wsi, request) : 0;
    default: return lws_callback_http_dummy(wsi, reason, user, in, length);
    }
}

// One sysop's console: the browser's WebSocket and the node's console
// socket, and what waits for either.
struct SysopLink {
    lws* Browser = nullptr;
    lws* Node = nullptr; // while the console socket is open
    std::string ToBrowser;
    std::string ToNode;
    bool Ending = false;
};

struct SysopSocket {
    SysopLink* Link;
    char Sysop[64];
    char Address[64];
};

void EndSysopLink(SysopLink* link)
{
    link->Ending = true;
    lws_callback_on_writable(link->Browser);
}

void SendToConsole(SysopLink* link)
{
    while (link->Node && !link->ToNode.empty()) {
        const ssize_t sent = send(lws_get_socket_fd(link->Node), link->ToNode.data(), link->ToNode.size(),
                                  MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            lws_callback_on_writable(link->Node);
            return;
        }
        if (sent < 0) {
            link->ToNode.clear();
            EndSysopLink(link);
            return;
        }
        link->ToNode.erase(0, static_cast<size_t>(sent));
    }
}

void StartSysopLink(lws* wsi, SysopSocket* socket)
{
    SysopLink* link = socket->Link;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        EndSysopLink(link);
        return;
    }
    const bool handed = SendChannelMessage(Channel, WebSysopMessage, socket->Sysop, ends[1]);
    close(ends[1]);
    lws_sock_file_fd_type console{};
    console.filefd = ends[0];
    link->Node = handed ? lws_adopt_descriptor_vhost(Host, LWS_ADOPT_RAW_FILE_DESC, console, "sabrnode-console", wsi)
                        : nullptr;
    if (!link->Node) {
        close(ends[0]);
        EndSysopLink(link);
        return;
    }
    lws_set_opaque_user_data(link->Node, link);
}

int WriteToSysop(lws* wsi, SysopLink* link)
{
    if (link->ToBrowser.empty())
        return link->Ending ? -1 : 0;
    unsigned char buffer[LWS_PRE + WebRecordText];
    const size_t size = std::min(link->ToBrowser.size(), WebRecordText);
    std::memcpy(buffer + LWS_PRE, link->ToBrowser.data(), size);
    if (lws_write(wsi, buffer + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size))
        return -1;
    link->ToBrowser.erase(0, size);
    if (!link->ToBrowser.empty() || link->Ending)
        lws_callback_on_writable(wsi);
    return 0;
}

int OnSysop(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    auto* socket = static_cast<SysopSocket*>(user);
    SysopLink* link = socket ? socket->Link : nullptr;
    switch (reason) {
    case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION: {
        const std::string address = CallerOf(wsi);
        const std::string sysop = SysopOfRequest(wsi);
        const char* refusal = !OwnHost(wsi)                     ? "a Host that is not this node's (see --web-host)"
                              : PathOf(wsi) != "/sysop/console" ? "a sysop's WebSocket on another path"
                              : !SameOrigin(wsi)                ? "a page of another site"
                              : sysop.empty()                   ? "the sysop's console without a sysop's logon"
                                                                : nullptr;
        if (refusal) {
            Log("web: " + address + " refused: " + refusal);
            return -1;
        }
        sysop.copy(socket->Sysop, sizeof socket->Sysop - 1);
        address.copy(socket->Address, sizeof socket->Address - 1);
        return 0;
    }
    case LWS_CALLBACK_ESTABLISHED:
        ++OpenCalls;
        socket->Link = new SysopLink;
        socket->Link->Browser = wsi;
        StartSysopLink(wsi, socket);
        return 0;
    case LWS_CALLBACK_RECEIVE:
        if (!link || link->Ending)
            return 0;
        if (link->ToNode.size() + length > LongestConsoleBacklog) {
            EndSysopLink(link);
            return 0;
        }
        link->ToNode.append(static_cast<const char*>(in), length);
        SendToConsole(link);
        return 0;
    case LWS_CALLBACK_SERVER_WRITEABLE: return link ? WriteToSysop(wsi, link) : 0;
    case LWS_CALLBACK_CLOSED:
        if (!link)
            return 0;
        delete link;
        socket->Link = nullptr;
        if (--OpenCalls == 0 && Draining)
            _exit(0);
        return 0;
    default: return 0;
    }
}

// The web front's end of a sysop's console socket.
int OnConsole(lws* wsi, lws_callback_reasons reason, void*, void*, size_t)
{
    auto* link = static_cast<SysopLink*>(lws_get_opaque_user_data(wsi));
    if (!link)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE:
        for (;;) {
            char buffer[4096];
            const ssize_t got = recv(lws_get_socket_fd(wsi), buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return 0;
            if (got <= 0 || link->ToBrowser.size() > LongestConsoleBacklog) {
                EndSysopLink(link);
                return -1;
            }
            link->ToBrowser.append(buffer, static_cast<size_t>(got));
            lws_callback_on_writable(link->Browser);
        }
    case LWS_CALLBACK_RAW_WRITEABLE_FILE: SendToConsole(link); return 0;
    case LWS_CALLBACK_RAW_CLOSE_FILE:
        link->Node = nullptr;
        EndSysopLink(link);
        return 0;
    default: return 0;
    }
}

// The line's end of a caller's socket pair.
int OnLine(lws* wsi, lws_callback_reasons reason, void*, void*, size_t)
{
    auto* call = static_cast<WebCall*>(lws_get_opaque_user_data(wsi));
    if (!call)
        return 0;
    switch (reason) {
    case LWS_CALLBACK_RAW_RX_FILE:
        return ReadLine(call, lws_get_socket_fd(wsi)) ? 0 : -1;
    case LWS_CALLBACK_RAW_WRITEABLE_FILE:
        SendKeys(call);
        return 0;
    case LWS_CALLBACK_RAW_CLOSE_FILE:
        call->Line = nullptr;
        EndCall(call, LWS_CLOSE_STATUS_NORMAL, "the call ended");
        return 0;
    default:
        return 0;
    }
}

// The web port: each connection goes to lws as an HTTP one. While the
// system has no descriptor to spare, accepting pauses for a second.
int OnListener(lws* wsi, lws_callback_reasons reason, void*, void*, size_t)
{
    if (reason == LWS_CALLBACK_TIMER) {
        lws_rx_flow_control(wsi, 1);
        return 0;
    }
    if (reason != LWS_CALLBACK_RAW_RX_FILE)
        return 0;
    for (;;) {
        const int socket = accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                Log(std::string("web: cannot take a connection: ") + std::strerror(errno));
                lws_rx_flow_control(wsi, 0);
                lws_set_timer_usecs(wsi, 1000000);
            }
            return 0;
        }
        if (!lws_adopt_socket_vhost(Host, socket))
            close(socket);
    }
}

// The node's channel: its end means the node stops or has gone. The calls
// still open are ending already (their lines close them with the reason).
// The node's answer to a logon's try: "number\twait in milliseconds". The
// password is checked once the wait is over.
void TakeTryAnswer(const std::string& text)
{
    const size_t tab = text.find('\t');
    const auto pending = PendingTries.find(std::strtoull(text.c_str(), nullptr, 10));
    if (tab == std::string::npos || pending == PendingTries.end())
        return;
    lws* wsi = pending->second;
    auto* request = static_cast<LogonRequest*>(lws_wsi_user(wsi));
    PendingTries.erase(pending);
    request->TryId = 0;
    const long long waitMs = std::strtoll(text.c_str() + tab + 1, nullptr, 10);
    if (waitMs <= 0)
        CheckLogon(wsi, request);
    else
        lws_set_timer_usecs(wsi, waitMs * 1000);
}

int OnNode(lws*, lws_callback_reasons reason, void*, void*, size_t)
{
    if (reason != LWS_CALLBACK_RAW_RX_FILE)
        return 0;
    char kind;
    std::string text;
    int descriptor;
    bool ended = false;
    while (ReceiveChannelMessage(Channel, &kind, &text, &descriptor, &ended)) {
        if (descriptor >= 0)
            close(descriptor);
        if (kind == WebTryAnswerMessage)
            TakeTryAnswer(text);
    }
    if (!ended)
        return 0;
    if (OpenCalls == 0)
        _exit(0);
    Draining = true;
    lws_rx_flow_control(ListenerLink, 0);
    alarm(DrainSeconds);
    Channel = -1; // lws closes it
    return -1;
}

// HTTP is lws's own serving of the web directory, for this node's own host
// names only; a WebSocket without the game's protocol is refused.
int OnHttp(lws* wsi, lws_callback_reasons reason, void* user, void* in, size_t length)
{
    if (reason == LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION)
        return -1;
    if (reason == LWS_CALLBACK_FILTER_HTTP_CONNECTION && !OwnHost(wsi)) {
        lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, "not this node's host name");
        return -1;
    }
    // The sysop's pages only with a sysop's session; the logon is open.
    if (reason == LWS_CALLBACK_FILTER_HTTP_CONNECTION) {
        const std::string_view path(static_cast<const char*>(in));
        if (path.substr(0, 6) == "/sysop" && path.substr(0, path.find('?')) != "/sysop/logon" &&
            SysopOfRequest(wsi).empty()) {
            Log("web: " + CallerOf(wsi) + " refused: a sysop's page without a sysop's logon");
            lws_return_http_status(wsi, HTTP_STATUS_FORBIDDEN, "the sysop's pages need a sysop's logon");
            return -1;
        }
    }
    return lws_callback_http_dummy(wsi, reason, user, in, length);
}

const lws_protocols Protocols[] = {
    {"http", OnHttp, 0, 0, 0, nullptr, 0},
    {"sabrewake", OnCaller, sizeof(CallerSession), LongestKeyMessage, 0, nullptr, 0},
    {"sabrewake-sysop", OnSysop, sizeof(SysopSocket), LongestConsoleFrame, 0, nullptr, 0},
    {"sabrnode-line", OnLine, 0, 0, 0, nullptr, 0},
    {"sabrnode-logon", OnLogon, sizeof(LogonRequest), 0, 0, nullptr, 0},
    {"sabrnode-console", OnConsole, 0, 0, 0, nullptr, 0},
    {"sabrnode-listener", OnListener, 0, 0, 0, nullptr, 0},
    {"sabrnode-node", OnNode, 0, 0, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// What every answer carries: nothing of the page may come from elsewhere,
// and no other site may frame it. xterm.js sets its colours in a style
// element of its own, hence the inline styles.
const lws_protocol_vhost_options Headers[] = {
    {&Headers[1], nullptr, "content-security-policy:",
     "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
     "img-src 'self'; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'"},
    {&Headers[2], nullptr, "x-content-type-options:", "nosniff"},
    {nullptr, nullptr, "referrer-policy:", "no-referrer"},
};

const lws_protocol_vhost_options FontType = {nullptr, nullptr, ".ttf", "font/ttf"};

// A browser that stops answering pings for a minute is gone.
const lws_retry_bo_t Idle = {nullptr, 0, 0, 30, 60, 0};

lws* AdoptDescriptor(int descriptor, const char* protocol)
{
    lws_sock_file_fd_type adopted {};
    adopted.filefd = descriptor;
    return lws_adopt_descriptor_vhost(Host, LWS_ADOPT_RAW_FILE_DESC, adopted, protocol, nullptr);
}

} // namespace

void RunWebFront(int listener, int channel)
{
    Listener = listener;
    Channel = channel;
    lws_set_log_level(LLL_ERR, nullptr);

    // The page's directory, and the font where Debian puts it.
    lws_http_mount font {};
    font.mountpoint = "/font";
    font.mountpoint_len = 5;
    font.origin = SABREWAKE_WEB_FONT_DIR;
    font.origin_protocol = LWSMPRO_FILE;
    font.extra_mimetypes = &FontType;
    lws_http_mount logoff{};
    logoff.mount_next = &font;
    logoff.mountpoint = "/sysop/logoff";
    logoff.mountpoint_len = 13;
    logoff.origin = "sabrnode-logon";
    logoff.origin_protocol = LWSMPRO_CALLBACK;
    lws_http_mount logon{};
    logon.mount_next = &logoff;
    logon.mountpoint = "/sysop/logon";
    logon.mountpoint_len = 12;
    logon.origin = "sabrnode-logon";
    logon.origin_protocol = LWSMPRO_CALLBACK;
    lws_http_mount mount {};
    mount.mount_next = &logon;
    mount.mountpoint = "/";
    mount.mountpoint_len = 1;
    mount.origin = Config.WebDirectory.c_str();
    mount.def = "index.html";
    mount.origin_protocol = LWSMPRO_FILE;

    lws_context_creation_info info {};
    info.options = LWS_SERVER_OPTION_EXPLICIT_VHOSTS | LWS_SERVER_OPTION_VALIDATE_UTF8;
    lws_context* context = lws_create_context(&info);
    info.port = CONTEXT_PORT_NO_LISTEN_SERVER;
    info.vhost_name = "sabrnode";
    info.server_string = "sabrnode";
    info.protocols = Protocols;
    info.mounts = &mount;
    info.headers = Headers;
    info.timeout_secs = 20;
    info.retry_and_idle_policy = &Idle;
    Host = context ? lws_create_vhost(context, &info) : nullptr;
    if (Host)
        ListenerLink = AdoptDescriptor(Listener, "sabrnode-listener");
    if (!ListenerLink || !AdoptDescriptor(Channel, "sabrnode-node")) {
        Log("web: the web front cannot start");
        _exit(1);
    }
    SendChannelMessage(Channel, WebReadyMessage, "", -1);
    while (lws_service(context, 0) >= 0) {
    }
    _exit(1);
}
