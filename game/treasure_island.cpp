// Treasure Island, the players' bank: gold buried from the hold or dug up.
#include <string>

#include "common/number_entry.h"
#include "common/real48.h"
#include "data/caller_record.h"
#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"

namespace {

// An amount typed with cents or an exponent, held as the files hold gold.
double ReadAmount() { return DecodeReal48(EncodeReal48(ParseRealNumber(InputLine(20, false)))); }

void ShowBanner()
{
    const char rule = DropInfo.AnsiGraphics ? '\xCD' : '=';
    const std::string line = std::string(19, ' ') + "-" + std::string(40, rule) + "-";
    PrintLine(Black, LightMagenta, Steady, line);
    PrintLine(Black, LightCyan, Steady, "                                 Treasure Island");
    PrintLine(Black, LightMagenta, Steady, line);
}

void Bury()
{
    const PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldOnBoard > 0)) {
        PrintLine(Black, Yellow, Steady, "     You have nothing to deposit!");
        return;
    }
    Print(Black, LightCyan, Steady, "     Please enter the amount you want to bury: $");
    const double amount = ReadAmount();
    // Decided on the hold as it is now, and written at once: another line
    // may have taken its gold during the prompt.
    bool tooMuch = false;
    ChangeOwnRecord([&](PlayerRecord& own) {
        tooMuch = amount > own.GoldOnBoard;
        if (tooMuch || amount < 0)
            return;
        own.GoldOnBoard = own.GoldOnBoard - amount;
        own.GoldBuried = own.GoldBuried + amount;
    });
    if (tooMuch)
        PrintLine(Black, LightCyan, Steady, "     You don't have that much!");
    else if (amount < 0)
        PrintLine(Black, White, Steady, "     Deficit financing, eh?");
}

void DigUp()
{
    const PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldBuried > 0)) {
        PrintLine(Black, LightCyan, Steady, "       You have nothing buried!");
        return;
    }
    Print(Black, LightCyan, Steady, "     Please enter the amount you want to dig up: $");
    const double amount = ReadAmount();
    // More than is buried now changes nothing; the balances show again.
    bool tooMuch = false;
    ChangeOwnRecord([&](PlayerRecord& own) {
        tooMuch = amount > own.GoldBuried;
        if (tooMuch || amount < 0)
            return;
        own.GoldOnBoard = own.GoldOnBoard + amount;
        own.GoldBuried = own.GoldBuried - amount;
    });
    if (!tooMuch && amount < 0)
        PrintLine(Black, White, Steady, "     What are you a pirate or a politician?");
}

} // namespace

void VisitTreasureIsland()
{
    NewLine();
    ShowBanner();
    char key = 0;
    do {
        // The balances as the file holds them, after the last prompt.
        CatchUp();
        NewLine();
        NewLine();
        Print(Black, Yellow, Steady, "     You have $");
        PrintReal(Black, Yellow, Steady, CurrentPlayer.GoldBuried);
        PrintLine(Black, Yellow, Steady, " buried.");
        Print(Black, Yellow, Steady, "     You have $");
        PrintReal(Black, Yellow, Steady, CurrentPlayer.GoldOnBoard);
        PrintLine(Black, Yellow, Steady, " in your ship's hold.");
        NewLine();
        Print(Black, White, Steady, "     Do you want to (B)ury, (D)ig up or (L)eave the island? :");
        do
            key = UpperKey(GetKey());
        while (key != 'B' && key != 'D' && key != 'L');
        PrintLine(Black, Yellow, Steady, std::string(1, key));
        if (key == 'B') {
            NewLine();
            NewLine();
            Bury();
        } else if (key == 'D') {
            NewLine();
            NewLine();
            DigUp();
        }
    } while (key != 'L');
    NewLine();
    NewLine();
}
