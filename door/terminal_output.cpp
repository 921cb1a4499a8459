// Output to the caller and the local copy, with colour for ANSI callers.
#include <array>
#include <cstdio>
#include <cstring>

#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

ColorTriple CurrentColor{Black, White, Steady};

namespace {

// PC colour to ANSI colour digit.
constexpr char AnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

enum class LineEnd { CrLf, NoCrLf };

void WriteLocal(uint8_t byte) { Platform::WriteLocalByte(byte); }

// Every SGR sequence is 12 bytes: ESC "[", bright and blink (or "0;" and
// bright), ";3", the foreground digit, ";4", the background digit, "m".
constexpr size_t SgrSize = 12;
using Sgr = std::array<char, SgrSize>;

// A colour's sequence depends only on blink being 1, the bright bit, and
// the foreground's and background's low three bits (a foreground above 15
// is bright too, 8 less keeping its low bits): 256 sequences, made once.
constexpr size_t SgrIndex(uint8_t background, uint8_t foreground, uint8_t blink)
{
    return (blink == 1 ? 128u : 0u) | (foreground > 7 ? 64u : 0u) | ((foreground & 7u) << 3) | (background & 7u);
}

constexpr std::array<Sgr, 256> MakeSgrTable()
{
    std::array<Sgr, 256> table{};
    for (size_t index = 0; index < table.size(); ++index) {
        const bool blink = index & 128;
        const char bright = index & 64 ? '1' : '0';
        Sgr& sequence = table[index];
        sequence = {'\x1b', '[', blink ? bright : '0', ';', blink ? '5' : bright, ';', '3',
                    AnsiDigit[(index >> 3) & 7], ';', '4', AnsiDigit[index & 7], 'm'};
    }
    return table;
}

constexpr std::array<Sgr, 256> SgrTable = MakeSgrTable();

const Sgr& SgrOf(uint8_t background, uint8_t foreground, uint8_t blink)
{
    return SgrTable[SgrIndex(background, foreground, blink)];
}

// The local copy of bytes sent to the caller: in a remote call a bell
// reaches only the caller.
void WriteLocalCopy(const char* bytes, size_t size, bool remote)
{
    while (size > 0) {
        const void* bell = remote ? std::memchr(bytes, 7, size) : nullptr;
        const size_t run = bell ? static_cast<size_t>(static_cast<const char*>(bell) - bytes) : size;
        Platform::WriteLocalBytes(reinterpret_cast<const uint8_t*>(bytes), run);
        if (!bell)
            return;
        bytes += run + 1;
        size -= run + 1;
    }
}

// Bytes to the caller and the local copy. A remote caller's line takes them
// in runs that end where it sends its hold-back; CheckCall runs before each
// run as before each byte (nothing between two checks can wait), so nothing
// is sent past a hang-up or the end of a minute.
void SendBytes(std::string_view bytes, bool remote)
{
    while (!bytes.empty()) {
        size_t run = bytes.size();
        if (remote) {
            CheckCall();
            run = Platform::WriteCallerBytes(reinterpret_cast<const uint8_t*>(bytes.data()), run);
        }
        WriteLocalCopy(bytes.data(), run, remote);
        bytes.remove_prefix(run);
    }
}

// The one writer behind PrintLine and Print.
// At most 255 characters a text, its line end cut to what still fits.
constexpr size_t MaxText = 255;

std::string_view LineEndOf(std::string_view text, LineEnd mode)
{
    return mode == LineEnd::CrLf ? std::string_view("\r\n").substr(0, MaxText - text.size()) : std::string_view();
}

void WriteText(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text, LineEnd mode)
{
    text = text.substr(0, MaxText);
    const std::string_view lineEnd = LineEndOf(text, mode);
    WatchHangupSignal();
    const bool remote = !DropInfo.LocalMode;
    if (remote)
        CheckCall();
    const ColorTriple color{background, foreground, blink};
    if (color.Background != CurrentColor.Background || color.Foreground != CurrentColor.Foreground ||
        color.Blink != CurrentColor.Blink) {
        CurrentColor = color;
        SetColor(background, foreground, blink);
    }
    SendBytes(text, remote);
    SendBytes(lineEnd, remote);
}

// The bytes copied to end, and where they end; an empty text, whose data
// may be no address at all, copies nothing.
char* CopyOut(char* end, std::string_view bytes)
{
    if (!bytes.empty())
        std::memcpy(end, bytes.data(), bytes.size());
    return end + bytes.size();
}

// The pieces' texts and the sequences of their colours gathered into one
// text, sent in one go: the watch over the call runs once for them all, and
// again before each run the line takes.
void WritePieces(PcColor background, BlinkMode blink, std::initializer_list<ColoredText> pieces, LineEnd mode)
{
    if (pieces.size() == 0)
        return;
    // Room for every piece with its colour and the line end. A piece longer
    // than a text is cut as Print cuts it, one by one.
    size_t room = 2;
    for (const ColoredText& piece : pieces) {
        if (piece.Text.size() > MaxText) {
            size_t left = pieces.size();
            for (const ColoredText& each : pieces)
                WriteText(background, each.Foreground, blink, each.Text, --left == 0 ? mode : LineEnd::NoCrLf);
            return;
        }
        room += SgrSize + piece.Text.size();
    }
    WatchHangupSignal();
    const bool remote = !DropInfo.LocalMode;
    if (remote)
        CheckCall();
    // Kept from one line to the next, so that no line allocates. Nothing
    // that the watch prints while the bytes go (the minute's warning) comes
    // through here.
    static std::string bytes;
    if (bytes.size() < room)
        bytes.resize(room);
    char* const start = bytes.data();
    char* end = start;
    for (const ColoredText& piece : pieces) {
        const ColorTriple color{background, piece.Foreground, blink};
        if (color.Background != CurrentColor.Background || color.Foreground != CurrentColor.Foreground ||
            color.Blink != CurrentColor.Blink) {
            CurrentColor = color;
            if (DropInfo.AnsiGraphics) {
                std::memcpy(end, SgrOf(background, piece.Foreground, blink).data(), SgrSize);
                end += SgrSize;
            }
        }
        end = CopyOut(end, piece.Text);
    }
    end = CopyOut(end, LineEndOf(std::data(pieces)[pieces.size() - 1].Text, mode));
    SendBytes(std::string_view(start, static_cast<size_t>(end - start)), remote);
}

} // namespace

std::string SgrSequence(PcColor background, PcColor foreground, BlinkMode blink)
{
    const Sgr& sequence = SgrOf(background, foreground, blink);
    return std::string(sequence.data(), sequence.size());
}

void SetColor(PcColor background, PcColor foreground, BlinkMode blink)
{
    if (!DropInfo.AnsiGraphics)
        return;
    const Sgr& sequence = SgrOf(background, foreground, blink);
    const size_t size = sequence.size();
    const auto* bytes = reinterpret_cast<const uint8_t*>(sequence.data());
    if (!DropInfo.LocalMode) {
        for (size_t sent = 0; sent < size;)
            sent += Platform::WriteCallerBytes(bytes + sent, size - sent);
    }
    Platform::WriteLocalBytes(bytes, size);
}

void PrintLine(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text)
{
    WriteText(background, foreground, blink, text, LineEnd::CrLf);
}

void Print(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text)
{
    WriteText(background, foreground, blink, text, LineEnd::NoCrLf);
}

void PrintPieces(PcColor background, BlinkMode blink, std::initializer_list<ColoredText> pieces, bool endLine)
{
    WritePieces(background, blink, pieces, endLine ? LineEnd::CrLf : LineEnd::NoCrLf);
}

void NewLine()
{
    if (!DropInfo.LocalMode) {
        SendSerialChar(13);
        SendSerialChar(10);
    }
    WriteLocal(13);
    WriteLocal(10);
}

void EraseChar()
{
    if (!DropInfo.LocalMode) {
        CheckCall();
        SendSerialChar(8);
        SendSerialChar(32);
        SendSerialChar(8);
    }
    WriteLocal(8);
    WriteLocal(32);
    WriteLocal(8);
}

void PrintInt(PcColor background, PcColor foreground, BlinkMode blink, long value)
{
    Print(background, foreground, blink, std::to_string(value));
}

std::string FormatReal(double value)
{
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", value);
    std::string result = text;
    if (result == "-0.00")
        result = "0.00";
    return result;
}

void PrintReal(PcColor background, PcColor foreground, BlinkMode blink, double value)
{
    Print(background, foreground, blink, FormatReal(value));
}

void SendSerialChar(uint8_t byte) { Platform::WriteCallerByte(byte); }
