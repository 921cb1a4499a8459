/*
 * Passes one caller's bytes through libtelnet, which reports back through OnEvent. Received data
 * ends up in Keys, and whatever libtelnet wants sent, answers and caller output alike, is appended
 * to ToPeer. libtelnet holds the session's pointer from StartTelnet on, so the TelnetSession must
 * not move or go away before StopTelnet.
 */
#include "sabrnode/telnet_session.h"

#include <libtelnet.h>

namespace {

// The node echoes and suppresses go-ahead, both sides may send 8-bit
// binary, and the client may tell its terminal type; every other option
// either side asks for is refused.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

// The first type the client names, kept printable and in lower case.
void TakeTerminalType(TelnetSession* session, const char* name)
{
    if (session->TypeState == TerminalTypeState::Known)
        return;
    session->TerminalType.clear();
    for (const char* c = name ? name : ""; *c && session->TerminalType.size() < LongestTerminalType; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte > 32 && byte < 127)
            session->TerminalType.push_back(static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
    }
    // Set even when the name was missing or had no usable character, so TerminalType may be empty
    // here.
    session->TypeState = TerminalTypeState::Known;
}

void TakeData(TelnetSession* session, const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char byte = data[i];
        // The flag lives in the session because a CR and its LF may arrive in separate reads. CR
        // LF LF gives two CRs: the first LF is dropped and clears the flag, the second is
        // converted.
        if (session->AfterCr && (byte == '\n' || byte == '\0')) {
            session->AfterCr = false;
            continue;
        }
        session->AfterCr = byte == '\r';
        session->Keys.push_back(byte == '\n' ? '\r' : byte);
    }
}

void OnEvent(telnet_t*, telnet_event_t* event, void* user)
{
    auto* session = static_cast<TelnetSession*>(user);
    switch (event->type) {
    case TELNET_EV_DATA:
        TakeData(session, event->data.buffer, event->data.size);
        break;
    case TELNET_EV_SEND:
        session->ToPeer.append(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_WILL:
        // The name may be requested only after the client's WILL; leaving Asked keeps a repeated
        // WILL from requesting it twice.
        if (event->neg.telopt == TELNET_TELOPT_TTYPE && session->TypeState == TerminalTypeState::Asked) {
            session->TypeState = TerminalTypeState::Coming;
            telnet_ttype_send(session->Telnet);
        }
        break;
    case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_IS)
            TakeTerminalType(session, event->ttype.name);
        break;
    default:
        break; // negotiation is answered by libtelnet; other commands are dropped
    }
}

} // namespace

void StartTelnet(TelnetSession* session)
{
    // Frees the state of an earlier start, so a session can be started again.
    StopTelnet(session);
    session->ToPeer.clear();
    session->Keys.clear();
    session->AfterCr = false;
    session->TypeState = TerminalTypeState::Asked;
    session->TerminalType.clear();
    session->Telnet = telnet_init(Options, OnEvent, 0, session);
    // These requests reach ToPeer through OnEvent at once, so it had to be cleared before them.
    telnet_negotiate(session->Telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(session->Telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(session->Telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(session->Telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    telnet_negotiate(session->Telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
}

void StopTelnet(TelnetSession* session)
{
    if (session->Telnet)
        telnet_free(session->Telnet);
    // With a null pointer, TelnetReceive and TelnetSend do nothing and a second stop frees
    // nothing.
    session->Telnet = nullptr;
}

void TelnetReceive(TelnetSession* session, const uint8_t* bytes, size_t size)
{
    if (session->Telnet)
        telnet_recv(session->Telnet, reinterpret_cast<const char*>(bytes), size);
}

void TelnetSend(TelnetSession* session, std::string_view bytes)
{
    if (session->Telnet)
        telnet_send(session->Telnet, bytes.data(), bytes.size());
}
