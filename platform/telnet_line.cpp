#include "platform/telnet_line.h"

#include <libtelnet.h>

namespace {

// What either side may switch on when the other asks: the door side echoes
// and suppresses go-ahead, both sides may send 8-bit binary, and a client
// that is asked for its terminal type and window size may tell them. Every
// other option is refused.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
const telnet_telopt_t OptionsWithTerminalType[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {-1, 0, 0},
};

void TakeData(TelnetSession* session, const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const char byte = data[i];
        if (session->AfterCr && (byte == '\n' || byte == '\0')) {
            session->AfterCr = false;
            continue;
        }
        session->AfterCr = byte == '\r';
        session->Keys.push_back(byte == '\n' && session->Modes.LoneLineFeedIsReturn ? '\r' : byte);
    }
}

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
    session->TypeState = TerminalTypeState::Known;
}

// libtelnet's events: data for the game, bytes for the peer, the terminal
// type; negotiation is answered by libtelnet from the table above, and
// every other command and subnegotiation is dropped.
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
        if (event->neg.telopt == TELNET_TELOPT_TTYPE && session->TypeState == TerminalTypeState::Asked) {
            session->TypeState = TerminalTypeState::Coming;
            telnet_ttype_send(session->Telnet);
        }
        break;
    case TELNET_EV_SUBNEGOTIATION:
        // NAWS: the width and the height, two bytes each, high byte first.
        if (event->sub.telopt == TELNET_TELOPT_NAWS && event->sub.size == 4 && session->Modes.AskTerminalType) {
            const auto byte = [&](size_t i) { return static_cast<unsigned char>(event->sub.buffer[i]); };
            session->Columns = byte(0) << 8 | byte(1);
            session->Rows = byte(2) << 8 | byte(3);
        }
        break;
    case TELNET_EV_TTYPE:
        if (event->ttype.cmd == TELNET_TTYPE_IS && session->Modes.AskTerminalType)
            TakeTerminalType(session, event->ttype.name);
        break;
    default:
        break;
    }
}

} // namespace

void StartTelnet(TelnetSession* session, const TelnetModes& modes)
{
    StopTelnet(session);
    *session = TelnetSession{};
    session->Modes = modes;
    session->Telnet = telnet_init(modes.AskTerminalType ? OptionsWithTerminalType : Options, OnEvent, 0, session);
    if (modes.OfferCharacterMode) {
        telnet_negotiate(session->Telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
        telnet_negotiate(session->Telnet, TELNET_WILL, TELNET_TELOPT_SGA);
    }
    if (modes.OfferBinary) {
        telnet_negotiate(session->Telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
        telnet_negotiate(session->Telnet, TELNET_DO, TELNET_TELOPT_BINARY);
    }
    if (modes.AskTerminalType) {
        session->TypeState = TerminalTypeState::Asked;
        telnet_negotiate(session->Telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
        telnet_negotiate(session->Telnet, TELNET_DO, TELNET_TELOPT_NAWS);
    }
}

void StopTelnet(TelnetSession* session)
{
    if (session->Telnet)
        telnet_free(session->Telnet);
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
