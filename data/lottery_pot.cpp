#include "data/lottery_pot.h"

#include <cmath>
#include <cstdio>

#include "common/game_files.h"
#include "common/number_entry.h"
#include "common/real48.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/file_locks.h"

namespace {

// The first item of the file, which must be a number that the game's real
// type holds; nothing at all is 0. A pot beyond the real type's range is a
// bad number like any other, so that the pot file's 17-character form, with
// its two exponent digits, always holds; one too small for it is 0, as the
// real type takes it.
double ParsePot(const std::string& contents)
{
    size_t i = 0;
    while (i < contents.size() && (contents[i] == ' ' || contents[i] == '\t' || contents[i] == '\r' ||
                                   contents[i] == '\n'))
        ++i;
    if (i == contents.size() || contents[i] == '\x1A')
        return 0.0;
    size_t end = i;
    while (end < contents.size() && contents[end] != ' ' && contents[end] != '\t' && contents[end] != '\r' &&
           contents[end] != '\n' && contents[end] != '\x1A')
        ++end;
    const auto pot = TryParseRealNumber(std::string_view(contents).substr(i, end - i));
    if (!pot || std::fabs(*pot) > Real48Max)
        FailFileOperation(InvalidNumericFormat);
    return EncodeReal48(*pot).Value();
}

} // namespace

double LoadPot()
{
    const LockedStep step(GameLock::Pot);
    if (!FileExists(PotFileName))
        WriteTextLines(PotFileName, {"10000"});
    return ParsePot(ReadWholeFile(PotFileName));
}

void SavePot(double pot)
{
    const LockedStep step(GameLock::Pot);
    WriteTextLines(PotFileName, {FormatPot(pot)});
}

void UpdatePot(double potAsRead, const std::function<double(double potNow)>& change)
{
    const LockedStep step(GameLock::Pot);
    SavePot(change(LocksInForce() ? LoadPot() : potAsRead));
}

void UpdatePot(StepJournal* step, double potAsRead, const std::function<double(double potNow)>& change)
{
    step->Hold(GameLock::Pot);
    step->WholeFile(PotFileName, FormatPot(change(LocksInForce() ? LoadPot() : potAsRead)) + "\r\n");
}

std::string FormatPot(double pot)
{
    char text[64];
    std::snprintf(text, sizeof text, "%c%.10E", pot < 0 ? '-' : ' ', std::fabs(pot));
    return text;
}
