// A league packet as any bytes from another board: refused with a reason,
// or read into texts that are printable and within their length, which
// encode again into a packet that reads back the same; a signature checks
// only with the key it was made with.
#include <algorithm>

#include "sabrleague/league_packet.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

namespace {

bool Printable(const std::string& text)
{
    return text.size() <= 255 && std::none_of(text.begin(), text.end(), [](char c) {
               const auto byte = static_cast<unsigned char>(c);
               return byte < 32 || byte == 127;
           });
}

bool Same(const LeaguePacket& a, const LeaguePacket& b)
{
    if (a.Kind != b.Kind || a.League != b.League || a.From != b.From || a.To != b.To || a.Stamp != b.Stamp ||
        a.Boards.size() != b.Boards.size())
        return false;
    for (size_t i = 0; i < a.Boards.size(); ++i) {
        const BoardStandings& x = a.Boards[i];
        const BoardStandings& y = b.Boards[i];
        if (x.Address != y.Address || x.Name != y.Name || x.Stamp != y.Stamp || x.Captains.size() != y.Captains.size())
            return false;
        for (size_t j = 0; j < x.Captains.size(); ++j) {
            if (x.Captains[j].Alias != y.Captains[j].Alias || x.Captains[j].Ship != y.Captains[j].Ship ||
                x.Captains[j].Score != y.Captains[j].Score)
                return false;
        }
    }
    return true;
}


void CheckPacket(const std::string& bytes)
{
    LeaguePacket packet;
    std::string reason;
    if (!DecodePacket(bytes, &packet, &reason)) {
        Expect(!reason.empty(), "a packet refused without a reason");
        return;
    }
    Expect(bytes.size() >= PacketHeaderSize + PacketTrailerSize, "a packet shorter than its frame read");
    Expect(Printable(packet.League) && Printable(packet.From) && Printable(packet.To), "an unprintable heading");
    Expect(packet.Boards.size() <= MaxBoards, "more boards than a packet may hold");
    for (const BoardStandings& board : packet.Boards) {
        Expect(Printable(board.Address) && Printable(board.Name), "an unprintable board");
        for (const LeagueCaptain& captain : board.Captains)
            Expect(Printable(captain.Alias) && Printable(captain.Ship), "an unprintable captain");
    }
    const std::string again = EncodePacket(packet, "a key of sixteen bytes");
    LeaguePacket reread;
    Expect(DecodePacket(again, &reread, &reason), "a packet that does not read back once encoded");
    Expect(Same(packet, reread), "a packet that reads back otherwise");
    Expect(SignatureMatches(again, "a key of sixteen bytes"), "a signature that does not check with its key");
    Expect(!SignatureMatches(again, "another key of sixteen"), "a signature that checks with another key");
}

} // namespace

// The bytes as they came, and with their checksum made right, so that
// the reading of the body is reached by most inputs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string bytes(FuzzKit::Text(data, size));
    CheckPacket(bytes);
    if (bytes.size() >= PacketHeaderSize + PacketTrailerSize) {
        const size_t body = bytes.size() - PacketHeaderSize - PacketTrailerSize;
        for (int i = 0; i < 4; ++i)
            bytes[12 + i] = static_cast<char>((body >> (8 * i)) & 0xFF);
        const uint32_t crc = Crc32(bytes.data(), PacketHeaderSize + body);
        for (int i = 0; i < 4; ++i)
            bytes[PacketHeaderSize + body + i] = static_cast<char>((crc >> (8 * i)) & 0xFF);
        CheckPacket(bytes);
    }
    return 0;
}
