#include "door/telnet_line.h"

#include <libtelnet.h>

namespace TelnetLine {
namespace {

// What the door agrees to when the peer asks: it echoes and needs no
// go-ahead; 8-bit binary either way. Every other option is refused.
const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

telnet_t* Session = nullptr;
Writer WriteToPeer = nullptr;
bool Failed = false;                       // a write to the peer failed
bool AfterCr = false;                      // the last data byte was CR
std::deque<uint8_t>* ReceivedKeys = nullptr; // where Receive puts the keys

void TakeData(const char* data, size_t size)
{
    for (size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<uint8_t>(data[i]);
        if (AfterCr && (byte == '\n' || byte == 0)) {
            AfterCr = false;
            continue;
        }
        AfterCr = byte == '\r';
        if (ReceivedKeys)
            ReceivedKeys->push_back(byte);
    }
}

// libtelnet's events: data for the game, bytes for the peer; negotiation
// answers are made by libtelnet from the table above, and every other
// command and subnegotiation is dropped.
void OnEvent(telnet_t*, telnet_event_t* event, void*)
{
    switch (event->type) {
    case TELNET_EV_DATA:
        TakeData(event->data.buffer, event->data.size);
        break;
    case TELNET_EV_SEND:
        if (!Failed && WriteToPeer &&
            !WriteToPeer(reinterpret_cast<const uint8_t*>(event->data.buffer), event->data.size))
            Failed = true;
        break;
    default:
        break;
    }
}

} // namespace

void Start(Writer writer)
{
    Stop();
    WriteToPeer = writer;
    Failed = false;
    AfterCr = false;
    Session = telnet_init(Options, OnEvent, 0, nullptr);
}

void OfferCharacterMode()
{
    if (!Session)
        return;
    telnet_negotiate(Session, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(Session, TELNET_WILL, TELNET_TELOPT_SGA);
}

void Stop()
{
    if (Session)
        telnet_free(Session);
    Session = nullptr;
}

void Receive(const uint8_t* data, size_t size, std::deque<uint8_t>* keys)
{
    if (!Session)
        return;
    ReceivedKeys = keys;
    telnet_recv(Session, reinterpret_cast<const char*>(data), size);
    ReceivedKeys = nullptr;
}

bool Send(const uint8_t* data, size_t size)
{
    if (!Session)
        return false;
    telnet_send(Session, reinterpret_cast<const char*>(data), size);
    return !Failed;
}

} // namespace TelnetLine
