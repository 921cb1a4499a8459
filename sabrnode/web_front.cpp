#include "sabrnode/web_front.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include <libwebsockets.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include "sabrnode/caller_address.h"
#include "sabrnode/node_config.h"
#include "sabrnode/web_link.h"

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
int OnNode(lws*, lws_callback_reasons reason, void*, void*, size_t)
{
    char byte;
    if (reason != LWS_CALLBACK_RAW_RX_FILE || recv(Channel, &byte, 1, MSG_DONTWAIT | MSG_PEEK) != 0)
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
    return lws_callback_http_dummy(wsi, reason, user, in, length);
}

const lws_protocols Protocols[] = {
    {"http", OnHttp, 0, 0, 0, nullptr, 0},
    {"sabrewake", OnCaller, sizeof(CallerSession), LongestKeyMessage, 0, nullptr, 0},
    {"sabrnode-line", OnLine, 0, 0, 0, nullptr, 0},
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
    lws_http_mount mount {};
    mount.mount_next = &font;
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
