#include "data/league_standings.h"

#include <string>
#include <vector>

#include "common/game_files.h"
#include "common/letter_case.h"
#include "door/door_link.h"
#include "platform/checked_files.h"

void OfferLeagueStandings()
{
    if (!FileExists(LeagueFileName))
        return;
    Print(Black, LightCyan, Steady, "     Want to see the league standings? (y/N) ");
    const bool show = UpperKey(GetKey()) == 'Y';
    PrintLine(Black, Yellow, Steady, show ? "Y" : "N");
    if (!show)
        return;
    for (int i = 0; i < 10; ++i)
        NewLine();
    // The bulletin is replaced whole by a rename, so it is read without a lock.
    if (!FileExists(LeagueBulletinFileName)) {
        PrintLine(Black, Yellow, Steady, "     No league standings have come in yet.");
    } else {
        for (const std::string& line : ReadTextLines(LeagueBulletinFileName)) {
            if (line.find("<RETURN>") != std::string::npos)
                break;
            PrintLine(Black, Yellow, Steady, line);
        }
    }
    Print(Black, LightGrey, Steady, std::string(20, ' '));
    PressReturn();
}
