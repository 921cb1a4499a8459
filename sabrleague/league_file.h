// The league file (SABR.LEA) of a game directory: which league the board
// belongs to, the board's own FTN address and name, the coordinator, the
// secret each pair of boards shares, and the mailer's directories.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A FidoNet address, zone:net/node.
struct FtnAddress {
    int Zone = 0;
    int Net = 0;
    int Node = 0;
    bool operator==(const FtnAddress&) const = default;
};

// "1:100/2" (an "@domain" after it is allowed and dropped); false when the
// text is no such address.
bool ParseAddress(const std::string& text, FtnAddress* address);
std::string AddressText(const FtnAddress& address);

struct LeagueMember {
    FtnAddress Address;
    std::string Secret; // shared with the coordinator
};

struct LeagueSettings {
    std::string Name;
    FtnAddress Board;
    std::string BoardName;
    FtnAddress Coordinator;
    // A member's secret, shared with the coordinator.
    std::string Secret;
    // The coordinator's members, each with the secret it shares with them.
    std::vector<LeagueMember> Members;
    std::string Outbound;
    int OutboundZone = 0; // the zone of the outbound's own directory
    std::string Inbound;
    std::string Refused;
    int Captains = 0; // the best this many are sent; 0: all who score

    bool IsCoordinator() const { return Board == Coordinator; }
};

// The most captains one board sends, whatever the league file says.
constexpr int MaxCaptains = 5000;
// The shortest secret taken.
constexpr size_t MinSecretLength = 16;

// Reads the league file's lines into *settings; false with *problem saying
// what is wrong and on which line.
bool ParseLeagueFile(const std::vector<std::string>& lines, LeagueSettings* settings, std::string* problem);

// The secret this board shares with the board at the address; empty when
// the league file knows no such board for this one to talk to.
std::string SecretSharedWith(const LeagueSettings& settings, const FtnAddress& address);
