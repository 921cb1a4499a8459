// Trading at the menu: guns bought and sold, crew hired and fired, turns
// bought; every bad quantity, every early answer, and what the record holds
// at the end of the call.
#include <gtest/gtest.h>

#include <vector>

#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

// Plays whole calls against a directory holding a single player and checks the bytes the caller
// sees, then the record in SABR.usr. The refusal test crosses a table of commands with tables of
// typed entries: the entry carries its outcome, the command carries the texts for it. The other
// two tests list a starting player, the keys and the expected result. The record is read only
// after QuitFromMenu has returned.
const std::string GunsQuestion = Sgr(14) + " Do you wish to (B)uy or (S)ell guns? ";
const std::string CrewQuestion = Sgr(14) + " Do you wish to (H)ire or (F)ire crew members? ";

// The record fields that trading may change.
void ExpectHolds(const Player& got, double gold, int guns, int crew, int turns)
{
    // Gold is a double, so it is compared within a few units in the last place; the counts must
    // match exactly.
    EXPECT_DOUBLE_EQ(got.GoldOnBoard, gold);
    EXPECT_EQ(got.Guns, guns);
    EXPECT_EQ(got.Crew, crew);
    EXPECT_EQ(got.TurnsLeft, turns);
}

// How an entry compares with the offer or the holding: above it, below zero, or neither. None
// covers a true zero as well as text not taken as a number, such as "1a", since neither draws a
// complaint.
enum class Outcome { Greater, Negative, None };

// One entry serves several commands, so its outcome has to hold for all of them. At two characters
// 8 is above both the offer of 3 and the holding of 7, while 5 would be too many to buy but a
// valid sale.
struct Entry {
    std::string Typed;
    // Keys beyond the length are lost to the value too: "005" leaves "00", which counts as zero
    // and not as 5.
    std::string Echoed; // what InputLine shows: at most the length, a bell for each key beyond
    Outcome Is;
};

// Entries at a two-character quantity, against an offer of 3 (buy) or a
// holding of 7 (sell, fire).
const std::vector<Entry> TwoCharacterEntries = {
    {"8", "8", Outcome::Greater},
    {"99", "99", Outcome::Greater},
    {"+9", "+9", Outcome::Greater},
    {" 9", " 9", Outcome::Greater},
    {"-1", "-1", Outcome::Negative},
    {"-9", "-9", Outcome::Negative},
    {"005", "00\a", Outcome::None}, // the third key only beeps
    {"0", "0", Outcome::None},
    {"", "", Outcome::None},
    {"ab", "ab", Outcome::None},
    {"1a", "1a", Outcome::None},
    {"2 ", "2 ", Outcome::None},
    {"-", "-", Outcome::None},
    {"+", "+", Outcome::None},
    {"--", "--", Outcome::None},
};

// Entries at a twenty-character quantity, against an offer of 3 (hire) or
// 20 (turns).
const std::vector<Entry> TwentyCharacterEntries = {
    {"65541", "65541", Outcome::Greater},
    {"65536", "65536", Outcome::Greater},
    {"4294967299", "4294967299", Outcome::Greater},
    {std::string(21, '9'), std::string(20, '9') + "\a", Outcome::Greater},
    {"   +21", "   +21", Outcome::Greater},
    {"-1", "-1", Outcome::Negative},
    {"-65536", "-65536", Outcome::Negative},
    {"-" + std::string(19, '9'), "-" + std::string(19, '9'), Outcome::Negative},
    {std::string(20, '0') + "5", std::string(20, '0') + "\a", Outcome::None},
    {"0", "0", Outcome::None},
    {"-0", "-0", Outcome::None},
    {"", "", Outcome::None},
    {"abc", "abc", Outcome::None},
    {"2.0", "2.0", Outcome::None},
    {"1e1", "1e1", Outcome::None},
    {"3 turns", "3 turns", Outcome::None},
};

struct Column {
    std::string Name;
    std::string Keys;   // up to the quantity entry
    std::string Prompt; // what the caller sees up to the entry
    bool Buying;        // buying sides end the entry line and answer bad quantities
    // Selects the entry table, so it must agree with the length the command accepts. The long
    // table goes past integer sizes: 4294967299 is 2^32 + 3, so a value cut to 32 bits would
    // become 3 and pass as a valid purchase.
    bool TwentyCharacters;
    // Empty for the selling rows, whose bad quantities get no text at all.
    std::string Greater, Negative; // the buying sides' answers
    bool ClosingLine;   // a finished command ends with an empty line
};

// The prompts contain the offers worked out for the trader in the test below: 10 - 7 = 3 guns or
// crew, and 100000 / 5000 = 20 turns. Changing that player means changing these texts and the
// entry outcomes. The question strings must stay defined above this array, since strings at
// namespace scope in one file are built in order of definition.
const Column Columns[] = {
    {"guns, buy", "gb",
     Echo('G') + "\r\n\r\n" + GunsQuestion + "B\r\n    You may buy up to 3 guns.\r\n"
                                             "    How many would you like to buy? \r\n",
     true, false, "     Get real, man.", "     What are you, a Pirate or a Politician?", true},
    {"crew, hire", "ch",
     Echo('C') + "\r\n\r\n" + CrewQuestion + "H\r\n    You may hire up to 3 crew members.\r\n"
                                             "    How many would you like to hire? \r\n",
     true, true, "     Purchase denied.", "     Purchase denied.", true},
    {"turns", "b",
     Echo('B') + Sgr(14) + "     You may purchase up to 20 turns.\r\n"
                           "    How many turns would you like to buy? \r\n",
     true, true, "     Get real, man.", "     Did they teach math where you went to school?", false},
    {"guns, sell", "gs",
     Echo('G') + "\r\n\r\n" + GunsQuestion + "S\r\n     You sell up to 7 guns.\r\n"
                                             "     How many do you wish to sell? ",
     false, false, "", "", true},
    {"crew, fire", "cf",
     Echo('C') + "\r\n\r\n" + CrewQuestion + "F\r\n     You can fire up to 7 crew members.\r\n"
                                             "     How many do you wish to fire? ",
     false, false, "", "", true},
};

// All entries of a column are played in one call. This works because none of them trades: the
// offer and so the prompt stay the same, and a quantity wrongly accepted would also upset the
// entries after it.
TEST(Trading, BadQuantitiesChangeNothing)
{
    // 100,000 gold: the ship limit (7 guns, 7 crew of 10) and, for turns,
    // the gold (20 turns) decide the offers.
    const Player trader{.Guns = 7, .GoldOnBoard = 100000.0, .Crew = 7, .TurnsLeft = 15};
    for (const Column& column : Columns) {
        SCOPED_TRACE(column.Name);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {trader}});
        auto call = CallToMenu(dir);
        const auto& entries = column.TwentyCharacters ? TwentyCharacterEntries : TwoCharacterEntries;
        for (const Entry& entry : entries) {
            SCOPED_TRACE("entry \"" + entry.Typed + "\"");
            std::string after = entry.Echoed + "\r\n";
            if (column.Buying) {
                // Sent for every buying entry, even one that draws no complaint.
                after += "\r\n";
                if (entry.Is == Outcome::Greater)
                    after += Sgr(15) + column.Greater + "\r\n";
                if (entry.Is == Outcome::Negative)
                    after += Sgr(15) + column.Negative + "\r\n";
                if (column.ClosingLine)
                    after += "\r\n";
            } else if (entry.Is == Outcome::None) {
                after += "\r\n"; // a sale or firing of none is finished; the bad ones return at once
            }
            // For "gb" and "99" the prompt is followed by the echo, an empty line, the complaint
            // and a closing empty line. For "gs" and "99" only the echoed line follows, while "0"
            // adds one empty line.
            EXPECT_EQ(Command(*call, column.Keys + entry.Typed + "\r"), column.Prompt + after);
        }
        EXPECT_EQ(QuitFromMenu(*call), 0);
        const auto players = ReadUserFile(dir.Read("SABR.usr"));
        // Ends the test if the count is off, so the index below stays in range.
        ASSERT_EQ(players.size(), 1u);
        ExpectHolds(players[0], 100000.0, 7, 7, 15);
    }
}

TEST(Trading, AcceptedQuantitiesTradeGoldAtThePrices)
{
    struct Case {
        std::string Name;
        // Fields not named keep the defaults of Player, which the results below show as 5 guns, 5
        // crew and 15 turns.
        Player Before;
        std::string Keys;
        std::string Offer; // the offer line, as shown
        double Gold;
        int Guns, Crew, Turns;
    };
    // The offer is the smaller of what the gold pays for, rounded down, and the room left. With
    // 3500 gold and 5 crew the gold allows 3 and the ship 5, so 3 are offered; hiring 2 leaves
    // 1500. For turns the room ends at 65535: 65535 - 15 = 65520. Selling a gun returns 1000 of
    // its 2000, firing returns 500 of 1000.
    const Case cases[] = {
        {"gold equal to the gun price", {.Guns = 0, .GoldOnBoard = 2000.0}, "gb1\r", "    You may buy up to 1 guns.",
         0.0, 1, 5, 15},
        {"7 guns and 100,000 gold", {.Guns = 7, .GoldOnBoard = 100000.0}, "gb+3\r", "    You may buy up to 3 guns.",
         94000.0, 10, 5, 15},
        {"guns limited by nothing but the ship", {.Guns = 0, .GoldOnBoard = 1e12}, "gb10\r",
         "    You may buy up to 10 guns.", 1e12 - 20000.0, 10, 5, 15},
        {"a buy of none", {.Guns = 0, .GoldOnBoard = 5000.0}, "gb\r", "    You may buy up to 2 guns.", 5000.0, 0, 5, 15},
        {"gold equal to the crew price", {.GoldOnBoard = 1000.0, .Crew = 0}, "ch1\r",
         "    You may hire up to 1 crew members.", 0.0, 5, 1, 15},
        {"crew limited by the gold", {.GoldOnBoard = 3500.0, .Crew = 5}, "ch 2\r",
         "    You may hire up to 3 crew members.", 1500.0, 5, 7, 15},
        {"gold equal to the turn price", {.GoldOnBoard = 5000.0}, "b1\r", "     You may purchase up to 1 turns.", 0.0,
         5, 5, 16},
        {"40,000 gold buys 8 turns", {.GoldOnBoard = 40000.0}, "b8\r", "     You may purchase up to 8 turns.", 0.0, 5,
         5, 23},
        {"turns up to what the count holds", {.GoldOnBoard = 1e12}, "b65520\r",
         "     You may purchase up to 65520 turns.", 1e12 - 65520 * 5000.0, 5, 5, 65535},
        {"sell every gun", {.Guns = 7, .GoldOnBoard = 0.0}, "gs7\r", "     You sell up to 7 guns.", 7000.0, 0, 5, 15},
        {"fire some crew", {.GoldOnBoard = 0.0, .Crew = 7}, "cf3\r", "     You can fire up to 7 crew members.", 1500.0,
         5, 4, 15},
        {"fire the whole crew", {.GoldOnBoard = 10.5, .Crew = 10}, "cf10\r",
         "     You can fire up to 10 crew members.", 5010.5, 5, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {c.Before}});
        auto call = CallToMenu(dir);
        const std::string screen = Command(*call, c.Keys);
        // The line end is part of the search, so the number must close the line.
        EXPECT_NE(screen.find(c.Offer + "\r\n"), std::string::npos) << screen;
        EXPECT_EQ(screen.find("     Get real"), std::string::npos);
        EXPECT_EQ(screen.find("denied"), std::string::npos);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        ExpectHolds(ReadUserFile(dir.Read("SABR.usr"))[0], c.Gold, c.Guns, c.Crew, c.Turns);
    }
}

// Most cases end before a quantity is asked, so their keys hold no number or Enter. The exception
// is the full turn count, which still offers 0 and then refuses 1 as too many.
TEST(Trading, EarlyAnswersShowTheirTextsExactly)
{
    const std::string yellow = Sgr(14);
    struct Case {
        std::string Name;
        Player Before;
        std::string Keys;
        std::string Screen;
    };
    // The gold sits just under one price (1999, 999.5, 4999), while the full ship and crew cases
    // have gold to spare, so each refusal has a single cause.
    const Case cases[] = {
        {"1,999 gold for guns", {.GoldOnBoard = 1999.0}, "gb",
         Echo('G') + "\r\n\r\n" + GunsQuestion + "B\r\n\r\n     Insufficient funds on board.\r\n"
                                                 "     Guns cost $2000.00 each.\r\n"
                                                 "     You must have cash ONBOARD.\r\n\r\n"},
        {"10 guns", {.Guns = 10, .GoldOnBoard = 1e9}, "gB",
         Echo('G') + "\r\n\r\n" + GunsQuestion + "B\r\n\r\n     Your ship is already equipped at maximum strength.\r\n\r\n"},
        {"no guns to sell", {.Guns = 0}, "gs",
         Echo('G') + "\r\n\r\n" + GunsQuestion + "S\r\n     You have no guns to sell.\r\n\r\n"},
        {"guns, another key", {}, "gx", Echo('G') + "\r\n\r\n" + GunsQuestion + "X\r\n\r\n"},
        {"999.50 gold for crew", {.GoldOnBoard = 999.5, .Crew = 0}, "ch",
         Echo('C') + "\r\n\r\n" + CrewQuestion + "H\r\n\r\n     Insufficient funds on board.\r\n"
                                                 "     Crew members cost $1000.00 each.\r\n"
                                                 "     You must have cash ONBOARD.\r\n\r\n"},
        {"10 crew", {.GoldOnBoard = 1e9, .Crew = 10}, "ch",
         Echo('C') + "\r\n\r\n" + CrewQuestion + "H\r\n\r\n     Your crew is at maximum strength already.\r\n\r\n"},
        {"no crew to fire", {.Crew = 0}, "cf",
         Echo('C') + "\r\n\r\n" + CrewQuestion + "F\r\n     No crew to fire...\r\n\r\n"},
        {"crew, another key", {}, "c1", Echo('C') + "\r\n\r\n" + CrewQuestion + "1\r\n\r\n"},
        {"4,999 gold for turns", {.GoldOnBoard = 4999.0}, "b",
         Echo('B') + yellow + "     Insufficient funds on board.\r\n"
                              "     Extra turns cost $5000.00 each.  You must have cash ONBOARD.\r\n"},
        {"no room for more turns", {.GoldOnBoard = 1e6, .TurnsLeft = 65535}, "b1\r",
         Echo('B') + yellow + "     You may purchase up to 0 turns.\r\n    How many turns would you like to buy? \r\n"
                              "1\r\n\r\n" + Sgr(15) + "     Get real, man.\r\n"},
        {"F is not the crew command", {.Crew = 5}, "f", Echo('F') + "Fire crew members.\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {c.Before}});
        auto call = CallToMenu(dir);
        EXPECT_EQ(Command(*call, c.Keys), c.Screen);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        // The expected values are the starting ones: an early answer must cost nothing.
        ExpectHolds(ReadUserFile(dir.Read("SABR.usr"))[0], c.Before.GoldOnBoard, c.Before.Guns, c.Before.Crew,
                    c.Before.TurnsLeft);
    }
}

} // namespace
} // namespace e2e
