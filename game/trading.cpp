// Trading the gold in the hold for guns, crew and extra turns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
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

// What became of a purchase.
enum class Deal { Done, TooMany, Negative };

// A purchase decided on the record as the file holds it after the quantity
// prompt, and written at once: another line may have taken gold, guns or
// crew meanwhile, so the maximum is reckoned again there.
Deal Buy(int64_t quantity, const std::function<int64_t(const PlayerRecord&)>& maximum,
         const std::function<void(PlayerRecord&)>& pay)
{
    Deal deal = Deal::Done;
    ChangeOwnRecord([&](PlayerRecord& own) {
        if (quantity > maximum(own))
            deal = Deal::TooMany;
        else if (quantity < 0)
            deal = Deal::Negative;
        else
            pay(own);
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
    auto maximum = [&](const PlayerRecord& own) {
        return std::min<int64_t>(Affordable(own, price), ShipLimit - own.Guns);
    };
    const int64_t quantity = OfferPurchase("    You may buy up to ", maximum(p), " guns.",
                                           "    How many would you like to buy? ", 2);
    const Deal deal = Buy(quantity, maximum, [&](PlayerRecord& own) {
        own.GoldOnBoard = own.GoldOnBoard - static_cast<double>(quantity) * price;
        own.Guns = static_cast<uint16_t>(own.Guns + quantity);
    });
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
    auto maximum = [&](const PlayerRecord& own) {
        return std::min<int64_t>(Affordable(own, price), ShipLimit - own.Crew);
    };
    const int64_t quantity = OfferPurchase("    You may hire up to ", maximum(p), " crew members.",
                                           "    How many would you like to hire? ", 20);
    const Deal deal = Buy(quantity, maximum, [&](PlayerRecord& own) {
        own.GoldOnBoard = own.GoldOnBoard - static_cast<double>(quantity) * price;
        own.Crew = static_cast<uint16_t>(own.Crew + quantity);
    });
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
    auto maximum = [&](const PlayerRecord& own) {
        return std::min<int64_t>(Affordable(own, price), TurnsLimit - own.TurnsLeft);
    };
    const int64_t quantity = OfferPurchase("     You may purchase up to ", maximum(p), " turns.",
                                           "    How many turns would you like to buy? ", 20);
    const Deal deal = Buy(quantity, maximum, [&](PlayerRecord& own) {
        own.GoldOnBoard = own.GoldOnBoard - static_cast<double>(quantity) * price;
        own.TurnsLeft = static_cast<uint16_t>(own.TurnsLeft + quantity);
    });
    if (deal == Deal::TooMany)
        PrintLine(Black, White, Steady, "     Get real, man.");
    else if (deal == Deal::Negative)
        PrintLine(Black, White, Steady, "     Did they teach math where you went to school?");
}
