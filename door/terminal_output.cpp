// Output to the caller and the local copy, with colour for ANSI callers.
#include <cstdio>

#include "door/door_internal.h"
#include "door/door_link.h"
#include "door/platform.h"

ColorTriple CurrentColor{Black, White, Steady};

namespace {

// PC colour to ANSI colour digit.
constexpr char AnsiDigit[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};

enum class LineEnd { CrLf, NoCrLf };

void WriteLocal(uint8_t byte) { Platform::WriteLocalByte(byte); }

// The one writer behind PrintLine and Print.
void WriteText(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text, LineEnd mode)
{
    std::string bytes(text.substr(0, 255));
    if (mode == LineEnd::CrLf)
        bytes = (bytes + "\r\n").substr(0, 255);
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
    for (char c : bytes) {
        const auto byte = static_cast<uint8_t>(c);
        if (remote) {
            CheckCall();
            SendSerialChar(byte);
        }
        if (!remote || byte != 7)
            WriteLocal(byte);
    }
}

} // namespace

std::string SgrSequence(PcColor background, PcColor foreground, BlinkMode blink)
{
    // DarkGrey to White are the bright forms of Black to LightGrey.
    const bool bright = foreground > LightGrey;
    const char foregroundDigit = AnsiDigit[foreground & 7];
    const char backgroundDigit = AnsiDigit[background & 7];
    std::string sequence = "\x1b[";
    if (blink == Blinking) {
        sequence += bright ? '1' : '0';
        sequence += ";5";
    } else {
        sequence += "0;";
        sequence += bright ? '1' : '0';
    }
    sequence += ";3";
    sequence += foregroundDigit;
    sequence += ";4";
    sequence += backgroundDigit;
    sequence += "m";
    return sequence;
}

void SetColor(PcColor background, PcColor foreground, BlinkMode blink)
{
    if (!DropInfo.AnsiGraphics)
        return;
    for (char c : SgrSequence(background, foreground, blink)) {
        const auto byte = static_cast<uint8_t>(c);
        if (!DropInfo.LocalMode)
            SendSerialChar(byte);
        WriteLocal(byte);
    }
}

void PrintLine(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text)
{
    WriteText(background, foreground, blink, text, LineEnd::CrLf);
}

void Print(PcColor background, PcColor foreground, BlinkMode blink, std::string_view text)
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
