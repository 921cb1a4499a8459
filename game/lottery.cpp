// Davy Jones' lottery: four digits for $2, a shared pot in "SABR.POT".
#include <string>

#include "common/random.h"
#include "data/caller_record.h"
#include "data/game_log.h"
#include "data/lottery_pot.h"
#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"

namespace {

// Plays one round of a four-digit lottery against a pot shared by all lines. PlayLottery takes the
// ticket price first, then reads the player's digits, draws Davy's, and hands both to
// CountMatches; the count decides the pot's change, the prize and the closing text. Gold and pot
// are changed by functions applied to the current value (ChangeOwnRecord, UpdatePot), because the
// figures read before the waits for keys may be out of date by then.
constexpr double TicketPrice = 2.0;
constexpr double PotGrowth = 10.0;
constexpr double NewPot = 10000.0;

// How many digits agree in any order: each digit on either side counts once.
int CountMatches(std::string ticket, std::string draw)
{
    // With ticket 1123 and draw 1415 the two ones pair off and the count is 2. Order plays no
    // part, so 1234 against 4321 is a full match.
    int matches = 0;
    for (char& t : ticket) {
        for (char& d : draw) {
            if (t == d) {
                // Both partners are overwritten with different letters, so neither can pair again:
                // ticket 1111 against draw 1234 scores 1, not 4.
                t = 'x';
                d = 'o';
                ++matches;
                break;
            }
        }
    }
    return matches;
}

void ShowJackpot(double pot)
{
    NewLine();
    NewLine();
    const std::string rule = std::string(22, ' ') + std::string(25, '=');
    PrintLine(Black, White, Steady, rule);
    PrintLine(Black, LightMagenta, Blinking, "                      ! ! ! J A C K P O T ! ! !");
    PrintLine(Black, White, Steady, rule);
    NewLine();
    Print(Black, LightCyan, Steady, "           Congratulations!  You just won $");
    PrintReal(Black, Yellow, Steady, pot);
    NewLine();
}

} // namespace

void PlayLottery()
{
    PlayerRecord& p = CurrentPlayer;
    if (p.GoldOnBoard < TicketPrice)
        return;
    const double pot = LoadPot();

    NewLine();
    const std::string dashes = std::string(30, ' ') + std::string(20, '-');
    PrintLine(Black, White, Steady, dashes);
    PrintLine(Black, Yellow, Steady, "                              DAVY JONES' LOTTERY");
    PrintLine(Black, White, Steady, dashes);
    NewLine();
    Print(Black, LightCyan, Steady, "Current pot:");
    Print(Black, Yellow, Steady, "$");
    PrintReal(Black, Yellow, Steady, pot);
    NewLine();
    NewLine();
    PrintLine(Black, Yellow, Steady, "Lottery costs $2 to play.");
    Print(Black, White, Steady, "Would you like to play the lottery? Y/n:");
    const char answer = UpperKey(GetKey());
    PrintLine(Black, Yellow, Steady, std::string(1, answer));
    if (answer == 'N')
        return;

    // The ticket is paid from the gold on board as it is now, and at once:
    // another line may have taken it while this one waited for the answer,
    // or may take it during the draw. The pot grows by the ticket's share in
    // the same step, so that every ticket paid is in the pot.
    bool paid = false;
    ChangeOwnRecord([&](PlayerRecord& own, StepJournal& step) {
        paid = own.GoldOnBoard >= TicketPrice;
        if (!paid)
            return;
        own.GoldOnBoard = own.GoldOnBoard - TicketPrice;
        UpdatePot(&step, pot, [](double potNow) { return potNow + PotGrowth; });
    });
    if (!paid) {
        PrintLine(Black, Yellow, Steady, "     Insufficient funds on board.");
        return;
    }
    NewLine();
    NewLine();
    Print(Black, LightCyan, Steady, "Enter a four digit number:");
    std::string ticket;
    while (ticket.size() < 4) {
        const char key = GetKey();
        if (key < '0' || key > '9')
            continue;
        ticket.push_back(key);
        Print(Black, Yellow, Steady, std::string(1, key));
    }

    Randomize();
    NewLine();
    Print(Black, White, Steady, "              Davy picked:");
    Delay(100);
    std::string draw;
    for (int i = 0; i < 4; ++i) {
        Delay(500);
        draw.push_back(static_cast<char>('0' + Random(10)));
        Print(Black, Yellow, Steady, std::string(1, draw.back()));
    }
    NewLine();
    NewLine();

    const int matches = CountMatches(ticket, draw);
    // The prize in a second step. A jackpot takes the pot as it is now
    // (other lines may have played while this one waited for its keys),
    // less this ticket's share, which a jackpot never added, and the pot
    // starts again: the prize, the pot and the log line together.
    static constexpr double Prizes[4] = {0.0, 2.0, 100.0, 1000.0};
    double won = 0.0;
    if (matches < 4 && Prizes[matches] > 0) {
        ChangeOwnRecord([&](PlayerRecord& own) { own.GoldOnBoard = own.GoldOnBoard + Prizes[matches]; });
    } else if (matches == 4) {
        ChangeOwnRecord([&](PlayerRecord& own, StepJournal& step) {
            UpdatePot(&step, pot + PotGrowth, [&](double potNow) {
                won = potNow - PotGrowth;
                return NewPot;
            });
            own.GoldOnBoard = own.GoldOnBoard + won;
            LogEvent("won the lottery!", &step);
        });
    }
    Print(Black, LightCyan, Steady, "You matched ");
    PrintInt(Black, LightCyan, Steady, matches);
    Print(Black, LightCyan, Steady, " digit");
    PrintLine(Black, LightCyan, Steady, matches == 1 ? "." : "s.");
    switch (matches) {
    case 0:
        PrintLine(Black, Yellow, Steady, "Sorry, better luck next time!");
        PrintLine(Black, Yellow, Steady, "The pot is now $10 richer.");
        break;
    case 1:
        PrintLine(Black, Yellow, Steady, "You get your $2 back.  It could be worse....");
        PrintLine(Black, Yellow, Steady, "The pot is now $10 richer...good luck next time!");
        break;
    case 2:
        PrintLine(Black, Yellow, Steady, "You win $100!. Way to go!");
        PrintLine(Black, Yellow, Steady, "The pot is now $10 richer too.  Maybe next time....");
        break;
    case 3:
        PrintLine(Black, Yellow, Steady, "You won $1000! Congratulations!");
        PrintLine(Black, Yellow, Steady, "$10 has been added to the pot.");
        break;
    default:
        ShowJackpot(won);
        Delay(1000);
        break;
    }
}
