// The title screen, the cheat offer, the banner and the end credits.
#include "game/title.h"

#include <string>

#include "common/game_files.h"
#include "common/printable_name.h"
#include "data/game_config.h"
#include "door/door_link.h"
#include "game/game_state.h"


namespace {

const char* const DistributorCredit = "Brought to your BBS by Brinewood Games";

// The built-in picture for callers without ANSI: a sheet of tractor-feed
// paper with a skull and crossed bones.
const char* const TitlePicture[17] = {
    R"(     ________________________________________________________________ )",
    R"(    | |                                                              |)",
    R"(    |O| Brinewood Games       xXXXXXXXXXXXXXXXXx                     |)",
    R"(    | |    presents         xXXXXXXXXXXXXXXXXXXXx                    |)",
    R"(    | |                     XXXXXXXXXXXXXXXXXXXXX                    |)",
    R"(    | |                     XXXXXXXXXXXXXXXXXXXXX                    |)",
    R"(    | |        \\\          XXXX  o  XXX  o  XXXX          ///       |)",
    R"(    | |           \\\       XXXXXXXXXX|XXXXXXXXXX       ///          |)",
    R"(    | |              \\\     xXXXXXXXX|XXXXXXXXx     ///             |)",
    R"(    | |                 \\\  xXXXXXXXXXXXXXXXXXx  ///                |)",
    R"(    | |                        xXXXXXXXXXXXXXx      -----------------|)",
    R"(    | |                         XX HHHHHHH XX       S A B R E W A K E|)",
    R"(    | |                 ///   xXXXXXXXXXXXXXXXx\\\  -----------------|)",
    R"(    | |              ///        xXXXXXXXXXXXx     \\\                |)",
    R"(    | |           ///                                \\\             |)",
    R"(    |O|        ///                                      \\\          |)",
    R"(    |_|______________________________________________________________|)",
};

// The banner's middle field: the credit centred in 51 characters.
std::string BannerField()
{
    // The credit must be no longer than 51 characters: size() is unsigned, so a longer one would
    // wrap this subtraction into a huge count of spaces. A credit of 20 characters gets (51 - 20)
    // / 2 = 15 spaces before it.
    std::string field = MakerCredit;
    const size_t left = (51 - field.size()) / 2;
    field.insert(0, left, ' ');
    // Fills up the right side, which takes the odd space: with 15 + 20 characters in place, 16
    // more follow.
    field.resize(51, ' ');
    return field;
}

} // namespace

void ShowTitle()
{
    if (DropInfo.AnsiGraphics) {
        ShowAnsiFile(TitleFileName);
    } else {
        for (int i = 0; i < 10; ++i)
            NewLine();
        // A line holding one space, printed as its own step between the ten blank lines and the
        // picture.
        PrintLine(Black, Black, Steady, " ");
        for (const char* line : TitlePicture)
            PrintLine(Black, White, Steady, line);
        NewLine();
    }
    Print(Black, LightGrey, Steady, "    ");
    PrintLine(Black, LightGrey, Steady, "");
    NewLine();
    Print(Black, LightGrey, Steady, "       ");
    PressReturn();
    NewLine();
}

void ShowCheatOffer()
{
    // A level equal to CheatLevel is enough for the offer. Declining leaves CheatMode as it was,
    // since this function sets it but does not clear it.
    if (DropInfo.SecurityLevel >= GameConfig.CheatLevel) {
        PrintLine(Black, Yellow, Steady, "Your security level permits you to cheat if you wish.");
        NewLine();
        Print(Black, Yellow, Steady, "Do you want to cheat?  (y/N):");
        const char key = UpperKey(GetKey());
        // One key decides, with no Return needed, and whatever is not Y counts as a no, as the
        // capital N in the prompt promises.
        const std::string answer = key == 'Y' ? "Y" : "N";
        PrintLine(Black, Yellow, Steady, answer);
        NewLine();
        NewLine();
        if (answer == "Y")
            CheatMode = true;
    }
    // Tested apart from the security level, so a caller whose CheatMode was already on is asked
    // for a name even without the offer above.
    if (CheatMode) {
        PrintLine(Black, Yellow, Steady, "You may play under any name, including Players already in the game.");
        NewLine();
        Print(Black, Yellow, Steady, "Enter a REAL name (Default=");
        Print(Black, Yellow, Steady, DropInfo.UserName);
        Print(Black, Yellow, Steady, "):");
        // Kept to its printable characters, as every name a player types.
        const std::string name = PrintableName(InputLine(35, true));
        // An empty entry keeps the name from DropInfo, the default shown in the prompt. A new name
        // overwrites it there, so code that must see the chosen name has to read DropInfo.UserName
        // after this call.
        if (!name.empty())
            DropInfo.UserName = name.substr(0, 35);
    }
}

void ShowBanner()
{
    // Both frames below are drawn for a field of exactly 51 characters; a change of that width
    // must be made in BannerField and in both rules together.
    const std::string field = BannerField();
    if (!DropInfo.AnsiGraphics) {
        const std::string rule = "                *" + std::string(51, '-') + "*";
        PrintLine(Black, Yellow, Steady, rule);
        PrintLine(Black, Yellow, Steady, "                |" + field + "|");
        PrintLine(Black, Yellow, Steady, rule);
        return;
    }
    // Line-drawing bytes of code page 437: CD is the double horizontal line, BA the double
    // vertical one, and C9, BB, C8 and BC are the corners.
    const std::string doubleRule(51, '\xCD');
    // The left edge stands in column 17 on each of the three lines: 14 spaces and two characters
    // here, 13 and three on the next, 16 spaces on the last. In the literals a hex escape runs on
    // through any hex digits after it, so the character behind one must not be a digit or a letter
    // from A to F.
    PrintLine(Black, Yellow, Steady, std::string(14, ' ') + "_ \xC9" + doubleRule + "\xBB _");
    PrintLine(Black, Yellow, Steady, std::string(13, ' ') + "-_-\xBA" + field + "\xBA-_- ");
    PrintLine(Black, Yellow, Steady, std::string(16, ' ') + "\xC8" + doubleRule + "\xBC");
}

void ShowCredits()
{
    PrintLine(Black, White, Steady, "     ");
    PrintLine(Black, LightCyan, Steady, std::string("     ") + MakerCredit);
    // The std::string in front is needed: a literal and DistributorCredit are both plain pointers,
    // which cannot be added.
    PrintLine(Black, LightMagenta, Steady, std::string("     ") + DistributorCredit);
}
