#include "sabrleague/league_packet.h"

#include <cstdio>
#include <cstring>

#include <sodium.h>

#include "common/printable_name.h"

namespace {

constexpr char Magic[8] = {'S', 'A', 'B', 'R', 'L', 'E', 'A', 'G'};

void PutNumber(std::string* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutText(std::string* out, const std::string& text)
{
    const size_t length = std::min<size_t>(text.size(), 255);
    out->push_back(static_cast<char>(length));
    out->append(text, 0, length);
}

// Reads the body field by field; every read fails past the end.
struct BodyReader {
    const std::string& Bytes;
    size_t At;
    size_t End;

    bool Number(uint64_t* value, int bytes)
    {
        if (End - At < static_cast<size_t>(bytes))
            return false;
        *value = 0;
        for (int i = 0; i < bytes; ++i)
            *value |= static_cast<uint64_t>(static_cast<uint8_t>(Bytes[At + i])) << (8 * i);
        At += bytes;
        return true;
    }
    // A text from another board keeps only its printable characters.
    bool Text(std::string* text)
    {
        uint64_t length = 0;
        if (!Number(&length, 1) || End - At < length)
            return false;
        *text = PrintableName(std::string_view(Bytes).substr(At, length));
        At += length;
        return true;
    }
};

std::array<unsigned char, crypto_auth_hmacsha256_BYTES> Signature(const std::string& bytes, size_t size,
                                                                  const std::string& key)
{
    std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
    crypto_auth_hmacsha256_state state;
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(key.data()), key.size());
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()), size);
    crypto_auth_hmacsha256_final(&state, mac.data());
    sodium_memzero(&state, sizeof state);
    return mac;
}

uint32_t ReadLittle32(const std::string& bytes, size_t at)
{
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
    return value;
}

bool ValidStamp(uint64_t stamp) { return stamp >= 19800101000000ULL && stamp <= 99991231235959ULL; }

} // namespace

uint32_t Crc32(const void* bytes, size_t size)
{
    static const auto table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1) ? 0xEDB88320u ^ (value >> 1) : value >> 1;
            entries[i] = value;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    const auto* data = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < size; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

std::string EncodePacket(const LeaguePacket& packet, const std::string& key)
{
    std::string body;
    PutText(&body, packet.League);
    PutText(&body, packet.From);
    PutText(&body, packet.To);
    PutNumber(&body, packet.Stamp, 8);
    PutNumber(&body, packet.Boards.size(), 2);
    for (const BoardStandings& board : packet.Boards) {
        PutText(&body, board.Address);
        PutText(&body, board.Name);
        PutNumber(&body, board.Stamp, 8);
        PutNumber(&body, board.Captains.size(), 4);
        for (const LeagueCaptain& captain : board.Captains) {
            PutText(&body, captain.Alias);
            PutText(&body, captain.Ship);
            PutNumber(&body, static_cast<uint64_t>(captain.Score), 8);
        }
    }
    std::string frame(Magic, sizeof Magic);
    PutNumber(&frame, PacketVersion, 2);
    PutNumber(&frame, static_cast<uint8_t>(packet.Kind), 1);
    PutNumber(&frame, 0, 1);
    PutNumber(&frame, body.size(), 4);
    frame += body;
    const size_t signedSize = frame.size();
    PutNumber(&frame, Crc32(frame.data(), signedSize), 4);
    const auto mac = Signature(frame, signedSize, key);
    frame.append(reinterpret_cast<const char*>(mac.data()), mac.size());
    return frame;
}

bool DecodePacket(const std::string& bytes, LeaguePacket* packet, std::string* reason)
{
    auto refuse = [&](const std::string& why) {
        *reason = why;
        return false;
    };
    if (bytes.size() < 8 || std::memcmp(bytes.data(), Magic, sizeof Magic) != 0)
        return refuse("not a league packet");
    if (bytes.size() < PacketHeaderSize + PacketTrailerSize)
        return refuse("truncated: " + std::to_string(bytes.size()) + " bytes");
    const unsigned version = static_cast<uint8_t>(bytes[8]) | (static_cast<uint8_t>(bytes[9]) << 8);
    if (version != PacketVersion)
        return refuse("version " + std::to_string(version) + " is not understood");
    const uint8_t kind = static_cast<uint8_t>(bytes[10]);
    if (kind < 1 || kind > 3 || bytes[11] != 0)
        return refuse("unknown kind of packet");
    const uint32_t length = ReadLittle32(bytes, 12);
    if (length > MaxPacketBody)
        return refuse("body of " + std::to_string(length) + " bytes is too large");
    const size_t whole = PacketHeaderSize + length + PacketTrailerSize;
    if (bytes.size() < whole)
        return refuse("truncated: " + std::to_string(bytes.size()) + " of " + std::to_string(whole) + " bytes");
    if (bytes.size() > whole)
        return refuse("longer than its length: " + std::to_string(bytes.size()) + " bytes");
    if (ReadLittle32(bytes, PacketHeaderSize + length) != Crc32(bytes.data(), PacketHeaderSize + length))
        return refuse("damaged: the checksum does not match");

    LeaguePacket read;
    read.Kind = static_cast<PacketKind>(kind);
    BodyReader body{bytes, PacketHeaderSize, PacketHeaderSize + length};
    uint64_t boards = 0;
    if (!body.Text(&read.League) || !body.Text(&read.From) || !body.Text(&read.To) || !body.Number(&read.Stamp, 8) ||
        !body.Number(&boards, 2))
        return refuse("malformed: the body ends inside its heading");
    // A store that has taken in no league standings yet has no stamp.
    if (!ValidStamp(read.Stamp) && !(read.Kind == PacketKind::Store && read.Stamp == 0))
        return refuse("malformed: no valid time stamp");
    if (boards > MaxBoards)
        return refuse("malformed: " + std::to_string(boards) + " boards");
    for (uint64_t b = 0; b < boards; ++b) {
        BoardStandings board;
        uint64_t captains = 0;
        if (!body.Text(&board.Address) || !body.Text(&board.Name) || !body.Number(&board.Stamp, 8) ||
            !body.Number(&captains, 4))
            return refuse("malformed: the body ends inside a board");
        if (!ValidStamp(board.Stamp))
            return refuse("malformed: a board without a valid time stamp");
        // Each captain takes at least 10 bytes: no count claims more than the body holds.
        if (captains > (body.End - body.At) / 10)
            return refuse("malformed: " + std::to_string(captains) + " captains");
        board.Captains.resize(captains);
        for (LeagueCaptain& captain : board.Captains) {
            uint64_t score = 0;
            if (!body.Text(&captain.Alias) || !body.Text(&captain.Ship) || !body.Number(&score, 8))
                return refuse("malformed: the body ends inside a captain");
            captain.Score = static_cast<int64_t>(score);
        }
        read.Boards.push_back(std::move(board));
    }
    if (body.At != body.End)
        return refuse("malformed: bytes after the last board");
    *packet = std::move(read);
    return true;
}

bool SignatureMatches(const std::string& bytes, const std::string& key)
{
    const size_t signedSize = bytes.size() - PacketTrailerSize;
    const auto mac = Signature(bytes, signedSize, key);
    return crypto_verify_32(mac.data(), reinterpret_cast<const unsigned char*>(bytes.data()) + signedSize + 4) == 0;
}

std::string PacketFileName(const std::string& from, const std::string& to, uint64_t stamp)
{
    const std::string key = from + ">" + to + ">" + std::to_string(stamp);
    char name[16];
    std::snprintf(name, sizeof name, "%08x.slp", Crc32(key.data(), key.size()));
    return name;
}

bool IsPacketFileName(const std::string& name)
{
    if (name.size() < 12 || name.find_first_not_of("0123456789abcdefABCDEF") != 8)
        return false;
    const std::string extension = name.substr(8, 4);
    if (extension != ".slp" && extension != ".SLP")
        return false;
    if (name.size() == 12)
        return true;
    return name[12] == '.' && name.size() > 13 && name.size() <= 22 &&
           name.find_first_not_of("0123456789", 13) == std::string::npos;
}

std::string StampText(uint64_t stamp)
{
    const std::string digits = std::to_string(stamp);
    if (digits.size() != 14)
        return digits;
    return digits.substr(0, 4) + "-" + digits.substr(4, 2) + "-" + digits.substr(6, 2) + " " + digits.substr(8, 2) +
           ":" + digits.substr(10, 2);
}
