// Output to the caller and the local copy, with colour for ANSI callers.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "door/door_internal.h"
#include "door/door_link.h"
#include "door/platform.h"

ColorTriple CurrentColor{0, 15, 0};

namespace {

// PC colour to ANSI colour digit.
constexpr char AnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

enum class LineEnd { CrLf, NoCrLf };

void WriteLocal(uint8_t byte) { Platform::WriteLocalByte(byte); }

// The SGR sequence for a colour into out (at least 16 bytes); its length.
size_t BuildSgr(uint8_t background, uint8_t foreground, uint8_t blink, char* out)
{
    char bright = '0';
    if (foreground > 7) {
        bright = '1';
        foreground = static_cast<uint8_t>(foreground - 8);
    }
    const char foregroundDigit = AnsiDigit[foreground & 7];
    const char backgroundDigit = AnsiDigit[background & 7];
    size_t n = 0;
    out[n++] = '\x1b';
    out[n++] = '[';
    if (blink == 1) {
        out[n++] = bright;
        out[n++] = ';';
        out[n++] = '5';
    } else {
        out[n++] = '0';
        out[n++] = ';';
        out[n++] = bright;
    }
    for (const char c : {';', '3', foregroundDigit, ';', '4', backgroundDigit, 'm'})
        out[n++] = c;
    return n;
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

// The one writer behind PrintLine and Print. Each byte sent to a remote
// caller is preceded by CheckCall; the line takes the text in runs that end
// where its hold-back is sent, and the call is checked again before each
// further run, so nothing is sent past a hang-up or a minute's end.
void WriteText(uint8_t background, uint8_t foreground, uint8_t blink, std::string_view text, LineEnd mode)
{
    char bytes[255];
    size_t size = std::min<size_t>(text.size(), sizeof bytes);
    std::memcpy(bytes, text.data(), size);
    if (mode == LineEnd::CrLf) {
        for (const char c : {'\r', '\n'})
            if (size < sizeof bytes)
                bytes[size++] = c;
    }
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
    for (size_t sent = 0; sent < size;) {
        size_t run = size - sent;
        if (remote) {
            CheckCall();
            run = Platform::WriteCallerBytes(reinterpret_cast<const uint8_t*>(bytes + sent), run);
        }
        WriteLocalCopy(bytes + sent, run, remote);
        sent += run;
    }
}

} // namespace

std::string SgrSequence(uint8_t background, uint8_t foreground, uint8_t blink)
{
    char sequence[16];
    return std::string(sequence, BuildSgr(background, foreground, blink, sequence));
}

void SetColor(uint8_t background, uint8_t foreground, uint8_t blink)
{
    if (!DropInfo.AnsiGraphics)
        return;
    char sequence[16];
    const size_t size = BuildSgr(background, foreground, blink, sequence);
    const auto* bytes = reinterpret_cast<const uint8_t*>(sequence);
    if (!DropInfo.LocalMode) {
        for (size_t sent = 0; sent < size;)
            sent += Platform::WriteCallerBytes(bytes + sent, size - sent);
    }
    Platform::WriteLocalBytes(bytes, size);
}

void PrintLine(uint8_t background, uint8_t foreground, uint8_t blink, std::string_view text)
{
    WriteText(background, foreground, blink, text, LineEnd::CrLf);
}

void Print(uint8_t background, uint8_t foreground, uint8_t blink, std::string_view text)
{
    WriteText(background, foreground, blink, text, LineEnd::NoCrLf);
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

void PrintInt(uint8_t background, uint8_t foreground, uint8_t blink, long value)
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

void PrintReal(uint8_t background, uint8_t foreground, uint8_t blink, double value)
{
    Print(background, foreground, blink, FormatReal(value));
}

void PrintComma(uint8_t foreground) { Print(0, foreground, 0, ","); }

bool TransmitterEmpty() { return true; }

void SendSerialChar(uint8_t byte)
{
    while (!TransmitterEmpty()) {
    }
    // A failing write shows as a lost carrier at the next check.
    Platform::WriteCallerByte(byte);
}
