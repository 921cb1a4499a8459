// The telnet protocol of one caller's connection, through libtelnet: the
// door's line when the BBS hands over the caller's socket
// (SABREWAKE_COMn=telnet:N) and each of sabrnode's callers. The session does
// no I/O itself: bytes from the peer go in through TelnetReceive and come
// out as keys; bytes for the caller go in through TelnetSend and wait, with
// the protocol's own answers, in ToPeer.
//
// Line ends, caller to game: CR LF and CR NUL are the telnet Return and
// become one CR. A lone LF is no Return in telnet; on the door's line it
// stays a key, as on every other kind of line, and the game decides what it
// means. sabrnode, standing in for a BBS, takes it as the Return of a client
// that sends LF for Enter. Game to caller: bytes go out as the game wrote
// them (CR LF already), every 0xFF doubled; binary mode needs no more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct telnet_t;

// Where the client's TERMINAL-TYPE stands.
enum class TerminalTypeState {
    NotAsked,
    Asked,   // DO TERMINAL-TYPE sent; no WILL came (yet, or ever)
    Coming,  // the client will send it and has been asked for it
    Known,   // TerminalType holds it
};

// The longest terminal type kept; a longer one is cut.
constexpr size_t LongestTerminalType = 40;

// What a session does beyond answering the peer.
struct TelnetModes {
    // Offer at the start WILL ECHO and WILL SUPPRESS-GO-AHEAD, so that a
    // client nobody has negotiated with leaves line mode and its own echo;
    // an option the peer already has is not asked again, and its answer to
    // the offer is not answered (RFC 1143).
    bool OfferCharacterMode = false;
    bool OfferBinary = false;       // and offer binary both ways
    bool AskTerminalType = false;   // ask for the client's TERMINAL-TYPE and window size (NAWS)
    bool LoneLineFeedIsReturn = false;
};

struct TelnetSession {
    telnet_t* Telnet = nullptr;
    TelnetModes Modes;
    std::string ToPeer;    // bytes for the peer, in order
    std::string Keys;      // the caller's keys, not yet taken
    bool AfterCr = false;  // the last data byte was a CR, so LF or NUL is dropped
    TerminalTypeState TypeState = TerminalTypeState::NotAsked;
    std::string TerminalType; // the first name the client gave, in lower case
    int Columns = 0;          // the window's size as the client last told it; 0: not told
    int Rows = 0;
};

// Starts the protocol afresh. Whatever the modes, the session agrees to
// echo, to suppress go-ahead and to binary both ways when the peer asks,
// and refuses every other option.
void StartTelnet(TelnetSession* session, const TelnetModes& modes);
void StopTelnet(TelnetSession* session);

// Bytes from the peer: keys, with the line ends above; commands are
// answered or dropped and never become keys, an escaped 0xFF is one key.
void TelnetReceive(TelnetSession* session, const uint8_t* bytes, size_t size);
// Bytes for the caller, every 0xFF doubled.
void TelnetSend(TelnetSession* session, std::string_view bytes);
