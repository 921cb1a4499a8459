// The telnet protocol of one caller's connection, through libtelnet. The
// session does no I/O itself: bytes from the socket go in through
// TelnetReceive and come out as keys; bytes for the caller go in through
// TelnetSend and wait, with the protocol's own answers, in ToPeer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;

// Where the client's TERMINAL-TYPE stands.
enum class TerminalTypeState {
    Asked,   // DO TERMINAL-TYPE sent; no WILL came (yet, or ever)
    Coming,  // the client will send it and has been asked for it
    Known,   // TerminalType holds it
};

struct TelnetSession {
    telnet_t* Telnet = nullptr;
    std::string ToPeer;    // bytes for the socket, in order
    std::string Keys;      // the caller's keys, not yet taken
    bool AfterCr = false;  // the last key was a CR, so LF or NUL is dropped
    TerminalTypeState TypeState = TerminalTypeState::Asked;
    std::string TerminalType; // the first name the client gave, in lower case
};

// The longest terminal type kept; a longer one is cut.
constexpr size_t LongestTerminalType = 40;

// Starts the protocol and asks for the modes a door needs (the node
// echoes, no go-ahead, 8-bit binary both ways) and for the terminal type.
void StartTelnet(TelnetSession* session);
void StopTelnet(TelnetSession* session);

// Bytes from the socket: CR LF, CR NUL and a lone LF become one CR;
// commands are answered or dropped and never become keys.
void TelnetReceive(TelnetSession* session, const uint8_t* bytes, size_t size);
// Bytes for the caller, every 0xFF doubled.
void TelnetSend(TelnetSession* session, std::string_view bytes);
