// Treasure Island, the players' bank: gold buried from the hold or dug up.
#include <string>

#include "common/number_entry.h"
#include "common/real48.h"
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
    PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldOnBoard > 0)) {
        PrintLine(Black, Yellow, Steady, "     You have nothing to deposit!");
        return;
    }
    Print(Black, LightCyan, Steady, "     Please enter the amount you want to bury: $");
    const double amount = ReadAmount();
    if (amount > p.GoldOnBoard) {
        PrintLine(Black, LightCyan, Steady, "     You don't have that much!");
    } else if (amount < 0) {
        PrintLine(Black, White, Steady, "     Deficit financing, eh?");
    } else {
        p.GoldOnBoard = p.GoldOnBoard - amount;
        p.GoldBuried = p.GoldBuried + amount;
    }
}

void DigUp()
{
    PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldBuried > 0)) {
        PrintLine(Black, LightCyan, Steady, "       You have nothing buried!");
        return;
    }
    Print(Black, LightCyan, Steady, "     Please enter the amount you want to dig up: $");
    const double amount = ReadAmount();
    // More than is buried changes nothing; the balances show again.
    if (amount > p.GoldBuried)
        return;
    if (amount < 0) {
        PrintLine(Black, White, Steady, "     What are you a pirate or a politician?");
    } else {
        p.GoldOnBoard = p.GoldOnBoard + amount;
        p.GoldBuried = p.GoldBuried - amount;
    }
}

} // namespace

void VisitTreasureIsland()
{
    NewLine();
    ShowBanner();
    char key = 0;
    do {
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
