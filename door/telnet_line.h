// The telnet protocol on a caller's line that the BBS hands over as its own
// socket (SABREWAKE_COMn=telnet:N), through libtelnet. Part of the platform
// layer; used only by platform_line.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace TelnetLine {

// Hands bytes to the peer; false when the line has failed.
using Writer = bool (*)(const uint8_t* data, size_t size);

void Start(Writer writer);
void Stop();

// Offers WILL ECHO and WILL SUPPRESS-GO-AHEAD, so that a client nobody has
// negotiated with leaves line mode and its own echo; an option the peer
// already has is not asked again, and its answer to the offer is not
// answered (RFC 1143).
void OfferCharacterMode();

// Takes bytes as they came from the peer: the caller's keys go to keys,
// CR LF and CR NUL as one CR; telnet commands are answered or dropped.
void Receive(const uint8_t* data, size_t size, std::deque<uint8_t>* keys);

// Sends the caller's bytes with every 0xFF doubled; false when the line
// has failed.
bool Send(const uint8_t* data, size_t size);

} // namespace TelnetLine
