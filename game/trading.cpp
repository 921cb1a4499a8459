// Trading the gold in the hold for guns, crew and extra turns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/number_entry.h"
#include "data/caller_record.h"
#include "data/game_config.h"
#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

namespace {

constexpr int ShipLimit = 10;      // guns, and crew members, a ship carries
constexpr int64_t TurnsLimit = 65535; // what the record's turn count holds

// The whole number of items the gold on board pays for, for any amount.
int64_t Affordable(const PlayerRecord& p, double price)
{
    const double count = std::floor(p.GoldOnBoard / price);
    if (!(count > 0))
        return 0;
    return count >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(count);
}

int64_t ReadQuantity(int maxLength) { return ParseWholeNumber(InputLine(maxLength, false)); }

void InsufficientFunds(const char* costLine, double price)
{
    NewLine();
    PrintLine(Black, Yellow, Steady, "     Insufficient funds on board.");
    Print(Black, Yellow, Steady, costLine);
    PrintReal(Black, Yellow, Steady, price);
    PrintLine(Black, Yellow, Steady, " each.");
    PrintLine(Black, Yellow, Steady, "     You must have cash ONBOARD.");
    NewLine();
}

// What is bought: the record's count of it, the most that count may
// reach, and the price of one.
struct Goods {
    Word16 PlayerRecord::*Count;
    int64_t Limit;
    double Price;
};

// As many as the gold on board pays for and the limit leaves room for.
int64_t MostToBuy(const PlayerRecord& own, const Goods& goods)
{
    return std::min<int64_t>(Affordable(own, goods.Price), goods.Limit - own.*goods.Count);
}

// What became of a purchase.
enum class Deal { Done, TooMany, Negative };

// The offer of a purchase and its quantity entry on the line below
// ("    You may buy up to 3 guns.", the question, the entry), then the
// purchase decided on the record as the file holds it after the entry and
// written at once: another line may have taken gold, guns or crew
// meanwhile, so the most to buy is reckoned again there.
Deal Purchase(const Goods& goods, const char* offer, const char* items, const char* question, int maxLength)
{
    Print(Black, Yellow, Steady, offer);
    PrintInt(Black, Yellow, Steady, static_cast<long>(MostToBuy(CurrentPlayer, goods)));
    PrintLine(Black, Yellow, Steady, items);
    Print(Black, Yellow, Steady, question);
    NewLine();
    const int64_t quantity = ReadQuantity(maxLength);
    NewLine();
    Deal deal = Deal::Done;
    ChangeOwnRecord([&](PlayerRecord& own) {
        if (quantity > MostToBuy(own, goods)) {
            deal = Deal::TooMany;
        } else if (quantity < 0) {
            deal = Deal::Negative;
        } else {
            own.GoldOnBoard = own.GoldOnBoard - static_cast<double>(quantity) * goods.Price;
            own.*goods.Count = static_cast<uint16_t>(own.*goods.Count + quantity);
        }
    });
    return deal;
}

// A sale of guns or crew at the price each, decided and written the same
// way; false, and nothing changed, for a negative number or more than are
// aboard now.
bool Sell(int64_t quantity, Word16 PlayerRecord::*items, double price)
{
    bool sold = false;
    ChangeOwnRecord([&](PlayerRecord& own) {
        sold = quantity >= 0 && quantity <= own.*items;
        if (!sold)
            return;
        own.*items = static_cast<uint16_t>(own.*items - quantity);
        own.GoldOnBoard = own.GoldOnBoard + static_cast<double>(quantity) * price;
    });
    return sold;
}

void BuyGuns()
{
    const PlayerRecord& p = CurrentPlayer;
    const double price = GameConfig.BuyGunsPrice;
    if (p.GoldOnBoard < price) {
        InsufficientFunds("     Guns cost $", price);
        return;
    }
    if (p.Guns >= ShipLimit) {
        NewLine();
        PrintLine(Black, Yellow, Steady, "     Your ship is already equipped at maximum strength.");
        NewLine();
        return;
    }
    const Deal deal = Purchase({&PlayerRecord::Guns, ShipLimit, price}, "    You may buy up to ", " guns.",
                               "    How many would you like to buy? ", 2);
    if (deal == Deal::TooMany)
        PrintLine(Black, White, Steady, "     Get real, man.");
    else if (deal == Deal::Negative)
        PrintLine(Black, White, Steady, "     What are you, a Pirate or a Politician?");
    NewLine();
}

void SellGuns()
{
    const PlayerRecord& p = CurrentPlayer;
    if (p.Guns == 0) {
        PrintLine(Black, Yellow, Steady, "     You have no guns to sell.");
        NewLine();
        return;
    }
    Print(Black, Yellow, Steady, "     You sell up to ");
    PrintInt(Black, Yellow, Steady, p.Guns);
    PrintLine(Black, Yellow, Steady, " guns.");
    Print(Black, Yellow, Steady, "     How many do you wish to sell? ");
    const int64_t quantity = ReadQuantity(2);
    // More than is held, or a negative number, changes nothing.
    if (!Sell(quantity, &PlayerRecord::Guns, GameConfig.SellGunsPrice))
        return;
    NewLine();
}

// Hires crew; false on the early returns that leave the crew's mood alone.
bool HireCrew()
{
    const PlayerRecord& p = CurrentPlayer;
    const double price = GameConfig.HireCrewPrice;
    if (p.GoldOnBoard < price) {
        InsufficientFunds("     Crew members cost $", price);
        return false;
    }
    if (p.Crew >= ShipLimit) {
        NewLine();
        PrintLine(Black, Yellow, Steady, "     Your crew is at maximum strength already.");
        NewLine();
        return false;
    }
    const Deal deal = Purchase({&PlayerRecord::Crew, ShipLimit, price}, "    You may hire up to ", " crew members.",
                               "    How many would you like to hire? ", 20);
    if (deal != Deal::Done)
        PrintLine(Black, White, Steady, "     Purchase denied.");
    return true;
}

// Fires crew; false on the early returns.
bool FireCrew()
{
    const PlayerRecord& p = CurrentPlayer;
    if (p.Crew == 0) {
        PrintLine(Black, Yellow, Steady, "     No crew to fire...");
        NewLine();
        return false;
    }
    Print(Black, Yellow, Steady, "     You can fire up to ");
    PrintInt(Black, Yellow, Steady, p.Crew);
    PrintLine(Black, Yellow, Steady, " crew members.");
    Print(Black, Yellow, Steady, "     How many do you wish to fire? ");
    const int64_t quantity = ReadQuantity(2);
    // More than are aboard, or a negative number, changes nothing.
    return Sell(quantity, &PlayerRecord::Crew, GameConfig.FireCrewPrice);
}

} // namespace

void BuySellGuns()
{
    NewLine();
    NewLine();
    Print(Black, Yellow, Steady, " Do you wish to (B)uy or (S)ell guns? ");
    const char key = UpperKey(GetKey());
    PrintLine(Black, Yellow, Steady, std::string(1, key));
    CatchUp();
    if (key == 'B')
        BuyGuns();
    else if (key == 'S')
        SellGuns();
    else
        NewLine();
}

void HireFireCrew()
{
    NewLine();
    NewLine();
    Print(Black, Yellow, Steady, " Do you wish to (H)ire or (F)ire crew members? ");
    const char key = UpperKey(GetKey());
    PrintLine(Black, Yellow, Steady, std::string(1, key));
    CatchUp();
    bool finished = true;
    if (key == 'H')
        finished = HireCrew();
    else if (key == 'F')
        finished = FireCrew();
    if (!finished)
        return;
    NewLine();
    CrewRestless = false;
}

void BuyTurns()
{
    const PlayerRecord& p = CurrentPlayer;
    const double price = GameConfig.ExtraTurnsPrice;
    if (p.GoldOnBoard < price) {
        PrintLine(Black, Yellow, Steady, "     Insufficient funds on board.");
        Print(Black, Yellow, Steady, "     Extra turns cost $");
        PrintReal(Black, Yellow, Steady, price);
        PrintLine(Black, Yellow, Steady, " each.  You must have cash ONBOARD.");
        return;
    }
    // The turn count is a 16-bit number: never sell more than it can hold.
    const Deal deal = Purchase({&PlayerRecord::TurnsLeft, TurnsLimit, price}, "     You may purchase up to ", " turns.",
                               "    How many turns would you like to buy? ", 20);
    if (deal == Deal::TooMany)
        PrintLine(Black, White, Steady, "     Get real, man.");
    else if (deal == Deal::Negative)
        PrintLine(Black, White, Steady, "     Did they teach math where you went to school?");
}
