// Paged text files and ANSI files shown to the caller.
#include <string>
#include <vector>

#include "platform/checked_files.h"
#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

namespace {

// Reads a file to show; false when there is no such file. Any other
// failure ends the run.
bool ReadFileToShow(std::string_view name, std::vector<std::string>* lines)
{
    if (!FileExists(name))
        return false;
    *lines = SplitTextLines(ReadWholeFile(name));
    return true;
}

// The "More? (Y,n) " pause; false when the caller says N.
bool AskForMore()
{
    Print(Black, White, Steady, "More? (Y,n) ");
    char key = 0;
    do {
        key = UpperKey(GetKey());
        if (key == 13)
            key = 'Y';
    } while (key != 'Y' && key != 'N');
    for (int i = 0; i < 12; ++i)
        EraseChar();
    return key != 'N';
}

} // namespace

int ShowTextFile(PcColor color, PauseMode pauseMode, std::string_view name)
{
    if (color < Blue || color > White)
        color = White;
    if (pauseMode > MorePrompt)
        pauseMode = NoPause;
    std::vector<std::string> lines;
    if (!ReadFileToShow(name, &lines)) {
        Print(Black, color, Steady, "ShowTextFile error: missing file: ");
        PrintLine(Black, Magenta, Steady, name);
        return 0;
    }
    int count = 0;
    for (const std::string& line : lines) {
        PrintLine(Black, color, Steady, line);
        ++count;
        if (count % 24 != 0)
            continue;
        if (pauseMode == PausedPrompt) {
            PromptAndWait("---PAUSED---", LightCyan);
        } else if (pauseMode == MorePrompt) {
            if (!AskForMore())
                return 0;
        }
    }
    const int lastPage = count % 24;
    return count > 24 && pauseMode != NoPause ? lastPage : 0;
}

void ShowAnsiFile(std::string_view name)
{
    std::vector<std::string> lines;
    if (!ReadFileToShow(name, &lines)) {
        Print(Black, Blue, Steady, "ShowAnsiFile error: missing file: ");
        PrintLine(Black, Magenta, Steady, name);
        return;
    }
    for (const std::string& line : lines) {
        for (char c : line) {
            const auto byte = static_cast<uint8_t>(c);
            if (!DropInfo.LocalMode)
                SendSerialChar(byte);
            Platform::WriteLocalByte(byte);
        }
    }
}
