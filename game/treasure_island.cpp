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
    PrintLine(0, 13, 0, line);
    PrintLine(0, 11, 0, "                                 Treasure Island");
    PrintLine(0, 13, 0, line);
}

void Bury()
{
    PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldOnBoard > 0)) {
        PrintLine(0, 14, 0, "     You have nothing to deposit!");
        return;
    }
    Print(0, 11, 0, "     Please enter the amount you want to bury: $");
    const double amount = ReadAmount();
    if (amount > p.GoldOnBoard) {
        PrintLine(0, 11, 0, "     You don't have that much!");
    } else if (amount < 0) {
        PrintLine(0, 15, 0, "     Deficit financing, eh?");
    } else {
        p.GoldOnBoard = p.GoldOnBoard - amount;
        p.GoldBuried = p.GoldBuried + amount;
    }
}

void DigUp()
{
    PlayerRecord& p = CurrentPlayer;
    if (!(p.GoldBuried > 0)) {
        PrintLine(0, 11, 0, "       You have nothing buried!");
        return;
    }
    Print(0, 11, 0, "     Please enter the amount you want to dig up: $");
    const double amount = ReadAmount();
    // More than is buried changes nothing; the balances show again.
    if (amount > p.GoldBuried)
        return;
    if (amount < 0) {
        PrintLine(0, 15, 0, "     What are you a pirate or a politician?");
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
        Print(0, 14, 0, "     You have $");
        PrintReal(0, 14, 0, CurrentPlayer.GoldBuried);
        PrintLine(0, 14, 0, " buried.");
        Print(0, 14, 0, "     You have $");
        PrintReal(0, 14, 0, CurrentPlayer.GoldOnBoard);
        PrintLine(0, 14, 0, " in your ship's hold.");
        NewLine();
        Print(0, 15, 0, "     Do you want to (B)ury, (D)ig up or (L)eave the island? :");
        do
            key = UpperKey(GetKey());
        while (key != 'B' && key != 'D' && key != 'L');
        PrintLine(0, 14, 0, std::string(1, key));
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
