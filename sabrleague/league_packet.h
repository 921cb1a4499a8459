// The league's packets: a board's standings sent to the coordinator, and
// the league's standings the coordinator sends every member. A packet is
// a frame of little-endian fields:
//
//   offset  size  field
//   0       8     "SABRLEAG"
//   8       2     version, 1
//   10      1     kind: 1 a board's standings, 2 the league's, 3 the store
//   11      1     0
//   12      4     length N of the body
//   16      N     body
//   16+N    4     CRC-32 of bytes 0 .. 16+N-1
//   20+N    32    HMAC-SHA-256 of bytes 0 .. 16+N-1 with the secret the
//                 sender shares with the receiver
//
// The body: the league's name, the sender's and the receiver's addresses,
// the packet's time stamp (YYYYMMDDhhmmss as a 64-bit number), the count
// of boards (2 bytes), and for each board its address, name, time stamp,
// the count of captains (4 bytes) and for each captain alias, ship and
// score (a signed 64-bit whole number). A text is a length byte and that
// many bytes. The store (sabrleag.dat) is the same frame, signed with no
// key, its checksum guarding it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class PacketKind : uint8_t { BoardStandings = 1, LeagueStandings = 2, Store = 3 };

constexpr uint16_t PacketVersion = 1;
constexpr size_t PacketHeaderSize = 16;
constexpr size_t PacketTrailerSize = 4 + 32;
// The largest body taken in: far above the captains one board may send.
constexpr size_t MaxPacketBody = 4 * 1024 * 1024;
// The most boards a league packet holds.
constexpr size_t MaxBoards = 1000;

struct LeagueCaptain {
    std::string Alias;
    std::string Ship;
    int64_t Score = 0;
};

struct BoardStandings {
    std::string Address; // "zone:net/node"
    std::string Name;
    uint64_t Stamp = 0; // YYYYMMDDhhmmss of the board's export
    std::vector<LeagueCaptain> Captains;
};

struct LeaguePacket {
    PacketKind Kind = PacketKind::BoardStandings;
    std::string League;
    std::string From;
    std::string To;
    uint64_t Stamp = 0;
    std::vector<BoardStandings> Boards;
};

// The packet's frame, signed with the key.
std::string EncodePacket(const LeaguePacket& packet, const std::string& key);

// The frame's header and body read and checked for everything but the
// signature: its size, version, checksum and fields. False with *reason
// for the log when anything is wrong.
bool DecodePacket(const std::string& bytes, LeaguePacket* packet, std::string* reason);
// Whether the frame's signature is the key's (compared in constant time).
bool SignatureMatches(const std::string& bytes, const std::string& key);

// The name of a packet's file: eight hex digits of a checksum of the
// sender, the receiver and the stamp, and ".slp". Each packet has a name of
// its own, since binkd takes a file of the name, size and time of one its
// inbound holds for that one again.
std::string PacketFileName(const std::string& from, const std::string& to, uint64_t stamp);
// Whether a file's name is a packet's, or one that binkd gave a second file
// of a packet's name (name.slp.1, .2, ...).
bool IsPacketFileName(const std::string& name);

// CRC-32 (the polynomial of zip and PNG) of the bytes.
uint32_t Crc32(const void* bytes, size_t size);

// The stamp as "YYYY-MM-DD hh:mm".
std::string StampText(uint64_t stamp);
