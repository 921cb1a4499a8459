// Trading the gold in the hold for guns, crew and extra turns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/number_entry.h"
#include "data/game_config.h"
#include "data/player_record.h"
#include "door/door_link.h"
#include "game/commands.h"
#include "game/game_state.h"

namespace {

constexpr int ShipLimit = 10;      // guns, and crew members, a ship carries
constexpr int64_t TurnsLimit = 65535; // what the record's turn count holds

// The whole number of items the gold on board pays for, for any amount.
int64_t Affordable(double price)
{
    const double count = std::floor(CurrentPlayer.GoldOnBoard / price);
    if (!(count > 0))
        return 0;
    return count >= 9.0e18 ? INT64_MAX : static_cast<int64_t>(count);
}

int64_t ReadQuantity(int maxLength) { return ParseWholeNumber(InputLine(maxLength, false)); }

// The offer of a purchase and its quantity entry on the line below:
// "    You may buy up to 3 guns.", the question, the entry.
int64_t OfferPurchase(const char* offer, int64_t maximum, const char* items, const char* question, int maxLength)
{
    Print(Black, Yellow, Steady, offer);
    PrintInt(Black, Yellow, Steady, static_cast<long>(maximum));
    PrintLine(Black, Yellow, Steady, items);
    Print(Black, Yellow, Steady, question);
    NewLine();
    const int64_t quantity = ReadQuantity(maxLength);
    NewLine();
    return quantity;
}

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

void BuyGuns()
{
    PlayerRecord& p = CurrentPlayer;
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
    const int64_t maximum = std::min<int64_t>(Affordable(price), ShipLimit - p.Guns);
    const int64_t quantity =
        OfferPurchase("    You may buy up to ", maximum, " guns.", "    How many would you like to buy? ", 2);
    if (quantity > maximum) {
        PrintLine(Black, White, Steady, "     Get real, man.");
    } else if (quantity < 0) {
        PrintLine(Black, White, Steady, "     What are you, a Pirate or a Politician?");
    } else {
        p.GoldOnBoard = p.GoldOnBoard - static_cast<double>(quantity) * price;
        p.Guns = static_cast<uint16_t>(p.Guns + quantity);
    }
    NewLine();
}

void SellGuns()
{
    PlayerRecord& p = CurrentPlayer;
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
    if (quantity < 0 || quantity > p.Guns)
        return;
    p.Guns = static_cast<uint16_t>(p.Guns - quantity);
    p.GoldOnBoard = p.GoldOnBoard + static_cast<double>(quantity) * GameConfig.SellGunsPrice;
    NewLine();
}

// Hires crew; false on the early returns that leave the crew's mood alone.
bool HireCrew()
{
    PlayerRecord& p = CurrentPlayer;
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
    const int64_t maximum = std::min<int64_t>(Affordable(price), ShipLimit - p.Crew);
    const int64_t quantity = OfferPurchase("    You may hire up to ", maximum, " crew members.",
                                           "    How many would you like to hire? ", 20);
    if (quantity > maximum || quantity < 0) {
        PrintLine(Black, White, Steady, "     Purchase denied.");
    } else {
        p.GoldOnBoard = p.GoldOnBoard - static_cast<double>(quantity) * price;
        p.Crew = static_cast<uint16_t>(p.Crew + quantity);
    }
    return true;
}

// Fires crew; false on the early returns.
bool FireCrew()
{
    PlayerRecord& p = CurrentPlayer;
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
    if (quantity < 0 || quantity > p.Crew)
        return false;
    p.Crew = static_cast<uint16_t>(p.Crew - quantity);
    p.GoldOnBoard = p.GoldOnBoard + static_cast<double>(quantity) * GameConfig.FireCrewPrice;
    return true;
}

} // namespace

void BuySellGuns()
{
    NewLine();
    NewLine();
    Print(Black, Yellow, Steady, " Do you wish to (B)uy or (S)ell guns? ");
    const char key = UpperKey(GetKey());
    PrintLine(Black, Yellow, Steady, std::string(1, key));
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
    PlayerRecord& p = CurrentPlayer;
    const double price = GameConfig.ExtraTurnsPrice;
    if (p.GoldOnBoard < price) {
        PrintLine(Black, Yellow, Steady, "     Insufficient funds on board.");
        Print(Black, Yellow, Steady, "     Extra turns cost $");
        PrintReal(Black, Yellow, Steady, price);
        PrintLine(Black, Yellow, Steady, " each.  You must have cash ONBOARD.");
        return;
    }
    // The turn count is a 16-bit number: never sell more than it can hold.
    const int64_t maximum = std::min<int64_t>(Affordable(price), TurnsLimit - p.TurnsLeft);
    const int64_t quantity = OfferPurchase("     You may purchase up to ", maximum, " turns.",
                                           "    How many turns would you like to buy? ", 20);
    if (quantity > maximum) {
        PrintLine(Black, White, Steady, "     Get real, man.");
    } else if (quantity < 0) {
        PrintLine(Black, White, Steady, "     Did they teach math where you went to school?");
    } else {
        p.GoldOnBoard = p.GoldOnBoard - static_cast<double>(quantity) * price;
        p.TurnsLeft = static_cast<uint16_t>(p.TurnsLeft + quantity);
    }
}
