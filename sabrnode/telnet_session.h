// The telnet protocol of one caller's connection, through libtelnet. The
// session does no I/O itself: bytes from the socket go in through
// TelnetReceive and come out as keys; bytes for the caller go in through
// TelnetSend and wait, with the protocol's own answers, in ToPeer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;

struct TelnetSession {
    telnet_t* Telnet = nullptr;
    std::string ToPeer;    // bytes for the socket, in order
    std::string Keys;      // the caller's keys, not yet taken
    bool AfterCr = false;  // the last key was a CR, so LF or NUL is dropped
};

// Starts the protocol and asks for the modes a door needs: the node echoes,
// no go-ahead, 8-bit binary both ways.
void StartTelnet(TelnetSession* session);
void StopTelnet(TelnetSession* session);

// Bytes from the socket: CR LF, CR NUL and a lone LF become one CR;
// commands are answered or dropped and never become keys.
void TelnetReceive(TelnetSession* session, const uint8_t* bytes, size_t size);
// Bytes for the caller, every 0xFF doubled.
void TelnetSend(TelnetSession* session, std::string_view bytes);
