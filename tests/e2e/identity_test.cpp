// Who the players are: the identity change (once a call, the name check on
// every pass, the save with its log lines, the undo), the roster and the
// statistics block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

// Kate is the default player, whose real name the identity helpers below expect. Teach supplies
// the alias and the ship name that count as taken, and his sunk ship at 4,7 gives the roster a
// state and a square of its own.
const Player Kate{};
const Player Teach{.RealName = "Ed Teach", .Alias = "Blackbeard", .ShipName = "Queen Anne", .XPlane = 4,
                   .YPlane = 7, .Afloat = false};

// One pass of the identity screen up to its command prompt; the real name
// comes in white, sent unless white is the colour already.
std::string IdentityPass(const std::string& alias, const std::string& ship, bool afterWhite = true)
{
    // A refusal is printed in colour 11, so the pass that follows one needs the code for white;
    // after a typed name white is still set. The real name is fixed, so this fits only calls made
    // by John Smith.
    return "\r\n" + (afterWhite ? "" : Sgr(15)) + "John Smith\r\n\r\n" + Sgr(11) + "CURRENT ALIAS:" + Sgr(15) + alias +
           "\r\n" + Sgr(11) + "    SHIP NAME:" + Sgr(15) + ship + "\r\n\r\n" + Sgr(14) +
           "Press <A> to change your ALIAS\r\n      <S> to change your SHIP NAME\r\n"
           "      <R> to RETURN to the game\r\n\r\n    COMMAND:";
}

std::string SaveQuestion(const std::string& alias, const std::string& ship, char answer, bool colourChange = true)
{
    // Pass false for colourChange when a refusal comes directly before the question, since colour
    // 11 is then already set. The answer is given as echoed, in capitals: a typed y appears as Y.
    return (colourChange ? Sgr(11) : "") + "CURRENT ALIAS:" + Sgr(15) + alias + "\r\n" + Sgr(11) + "    SHIP NAME:" + Sgr(15) + ship +
           "\r\n\r\n" + Sgr(14) + "Save new info? <y/N>:" + std::string(1, answer) + "\r\n\r\n";
}

// The log's lines after the log-in, each as "HH:MM - alias text".
std::string LogAfterLogin(const GameDirectory& dir)
{
    const std::string log = dir.Read("sabr.log");
    const std::string login = "09:05 - Cutlass Kate logged in.\r\n";
    // Searches from the end, so only what follows the latest log-in is returned. When there is
    // none, the result is a marker with the whole log in it, which keeps a test that expects an
    // empty string from passing by mistake.
    const size_t at = log.rfind(login);
    return at == std::string::npos ? "<no log-in in: " + log + ">" : log.substr(at + login.size());
}

TEST(Identity, NewAliasIsSavedAndLoggedUnderTheOldOneOnceACall)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Kate, Teach}});
    auto call = CallToMenu(dir);
    // The keys open the screen (i), choose the alias (A), enter a name ended by Enter, return (r)
    // and accept the save (y). The typed name is echoed in capitals, but the next pass already
    // shows it with a capital at the start of each word.
    EXPECT_EQ(Command(*call, "iAjolly roger\rry"),
              Echo('I') + IdentityPass("Cutlass Kate", "Sea Wolf") + "A\r\n\r\n" + Sgr(15) +
                  "Enter new ALIAS:JOLLY ROGER\r\n" + IdentityPass("Jolly Roger", "Sea Wolf") + "R\r\n" +
                  SaveQuestion("Jolly Roger", "Sea Wolf", 'Y'));
    // Saved at once, before the call ends.
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Alias, "Jolly Roger");
    EXPECT_EQ(LogAfterLogin(dir), "09:05 - Cutlass Kate changed his alias to Jolly Roger\r\n");

    // The accepted save has used up this call's one change, so the second i gets a single message
    // and no identity screen.
    const std::string again = Command(*call, "i");
    EXPECT_EQ(again, Echo('I') + "\r\n" + Sgr(14) + "You can only change identity once per game.\r\n\r\n");
    call->Type("z");
    EXPECT_NE(call->WaitFor(MenuPrompt).find("Jolly Roger Commanding The Sea Wolf\r\n"), std::string::npos);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const auto players = ReadUserFile(dir.Read("SABR.usr"));
    EXPECT_EQ(players[0].Alias, "Jolly Roger");
    EXPECT_EQ(players[0].ShipName, "Sea Wolf");
    // The neighbouring record is read as well, to show that saving slot 0 left the alias in slot 1
    // alone.
    EXPECT_EQ(players[1].Alias, "Blackbeard");
}

// Each case runs in a directory and a call of its own, because an accepted save spends the call's
// one change and renames the caller for good.
TEST(Identity, TypedNamesAndTheNameCheck)
{
    const std::string taken = Sgr(11) + "Sorry, that name has already been taken.\r\n";
    struct Case {
        std::string Keys; // after I, up to the save answer
        std::string Alias, Ship;
        std::string Logged;
        bool Refused = false; // the last name typed was taken
    };
    // A leading "the " is cut from a ship name and the log puts "The" in front again, so "the
    // black pearl" is stored as Black Pearl. The blank is needed for the cut: THEODORE and a bare
    // "the" stay whole, giving "The Theodore" and "The The". An alias of 21 letters is cut to 20,
    // an X and 19 x. The literal with control characters is split before its c because the hex
    // escape would otherwise take the c as one more digit; those characters leave no trace in Abc.
    const Case cases[] = {
        {"sthe black pearl\rr", "Cutlass Kate", "Black Pearl",
         "09:05 - Cutlass Kate renamed his ship The Black Pearl\r\n"},
        {"STHEODORE\rr", "Cutlass Kate", "Theodore", "09:05 - Cutlass Kate renamed his ship The Theodore\r\n"},
        {"sthe\rr", "Cutlass Kate", "The", "09:05 - Cutlass Kate renamed his ship The The\r\n"},
        {"sthe \rr", "Cutlass Kate", "Sea Wolf", ""}, // nothing left of the name: as an empty entry
        {"ajOLLY-roger o'MAL\rr", "Jolly-Roger O'mal", "Sea Wolf",
         "09:05 - Cutlass Kate changed his alias to Jolly-Roger O'mal\r\n"},
        {"ajolly roger\rsblack pearl\rr", "Jolly Roger", "Black Pearl",
         "09:05 - Cutlass Kate changed his alias to Jolly Roger\r\n"
         "09:05 - Cutlass Kate renamed his ship The Black Pearl\r\n"},
        {"a" + std::string(21, 'x') + "\rr", std::string("X") + std::string(19, 'x'), "Sea Wolf",
         "09:05 - Cutlass Kate changed his alias to X" + std::string(19, 'x') + "\r\n"},
        {"aab\x0b\x07" "c\rr", "Abc", "Sea Wolf", "09:05 - Cutlass Kate changed his alias to Abc\r\n"},
        {"a\rs\rr", "Cutlass Kate", "Sea Wolf", ""},       // empty entries keep the names
        {"acutlass kate\rr", "Cutlass Kate", "Sea Wolf", ""}, // his own alias is not taken
        {"xq1r", "Cutlass Kate", "Sea Wolf", ""},          // other keys wait for A, S or R
        {"ablackbeard\rr", "Cutlass Kate", "Sea Wolf", "", true},
        {"squeen anne\rr", "Cutlass Kate", "Sea Wolf", "", true},
        {"sthe queen anne\rr", "Cutlass Kate", "Sea Wolf", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Keys);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Kate, Teach}});
        auto call = CallToMenu(dir);
        // The final y answers the save question, in the refused cases too: a refusal leads to
        // another pass, and the r in the keys then leaves that one.
        const std::string screen = Command(*call, "i" + c.Keys + "y");
        const std::string save = SaveQuestion(c.Alias, c.Ship, 'Y', !c.Refused);
        // Only the end of the screen is compared, since the passes before it differ from case to
        // case. Taking the smaller size keeps the start position from wrapping below zero when the
        // screen is shorter than the expected text; the whole screen is then compared and shown.
        EXPECT_EQ(screen.substr(screen.size() - std::min(screen.size(), save.size())), save);
        const size_t refusal = screen.find(taken);
        EXPECT_EQ(refusal != std::string::npos, c.Refused);
        if (c.Refused) { // the pass after a refusal shows the names kept
            EXPECT_NE(screen.find(taken + IdentityPass("Cutlass Kate", "Sea Wolf", false)), std::string::npos);
        }
        EXPECT_EQ(LogAfterLogin(dir), c.Logged);
        // Saved, names changed or not: the change is spent.
        EXPECT_NE(Command(*call, "i").find("You can only change identity once per game."), std::string::npos);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        // Read again after the call has ended, so that the names must also survive whatever the
        // game writes on the way out.
        const auto players = ReadUserFile(dir.Read("SABR.usr"));
        EXPECT_EQ(players[0].Alias, c.Alias);
        EXPECT_EQ(players[0].ShipName, c.Ship);
    }
}

TEST(Identity, NameCheckRunsOnEveryPassAlsoAfterReturn)
{
    // Another captain shares this caller's ship name: no pass gets through
    // the check, not even the one that only returns.
    Player twin{.RealName = "Mary Read", .Alias = "Mad Mary", .ShipName = "Sea Wolf"};
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Kate, twin}});
    auto call = CallToMenu(dir);
    const std::string taken = Sgr(11) + "Sorry, that name has already been taken.\r\n";
    // Jolly Roger is a free alias, yet the pass is refused because the unchanged ship name Sea
    // Wolf belongs to Mad Mary too, and the alias goes back to Cutlass Kate. The R that follows is
    // refused in the same way but still leads on to the save question. That question carries no
    // colour code of its own, as the refusal has just set colour 11.
    EXPECT_EQ(Command(*call, "iajolly roger\rry"),
              Echo('I') + IdentityPass("Cutlass Kate", "Sea Wolf") + "A\r\n\r\n" + Sgr(15) +
                  "Enter new ALIAS:JOLLY ROGER\r\n" + taken + IdentityPass("Cutlass Kate", "Sea Wolf", false) +
                  "R\r\n" + taken + SaveQuestion("Cutlass Kate", "Sea Wolf", 'Y', false));
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Alias, "Cutlass Kate");
    // Y was answered, but the names are the old ones, so no line is logged.
    EXPECT_EQ(LogAfterLogin(dir), "");
}

// Two purchases on either side of a save tell the last saved record apart from both the record at
// log-in and the one in memory. A gun costs 2,000: the start is 5 guns and 100,000 gold, the save
// holds 6 and 98,000, and the second purchase makes 7 and 96,000. Answering n must bring back the
// middle state.
TEST(Identity, AnyAnswerButYUndoesEverythingSinceTheLastSave)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.Guns = 5, .GoldOnBoard = 100000.0}}});
    auto call = CallToMenu(dir);
    Command(*call, "gb1\r");       // 6 guns, 98,000 gold
    call->Type("l");                // the roster saves the record
    call->WaitFor("Press <RETURN> to continue...");
    Command(*call, "\r");
    Command(*call, "gb1\r");       // 7 guns, 96,000 gold, undone below
    EXPECT_EQ(Command(*call, "iajolly roger\rrn"),
              Echo('I') + IdentityPass("Cutlass Kate", "Sea Wolf") + "A\r\n\r\n" + Sgr(15) +
                  "Enter new ALIAS:JOLLY ROGER\r\n" + IdentityPass("Jolly Roger", "Sea Wolf") + "R\r\n" +
                  SaveQuestion("Jolly Roger", "Sea Wolf", 'N'));
    // The record as last saved is back, in the file too, and the change
    // may be tried again.
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Guns, 6);
    // The statistics screen shows the record the running call holds, so this checks that memory
    // was put back and not just the file.
    call->Type("y");
    const std::string stats = call->WaitFor("Press <RETURN> to continue...");
    EXPECT_NE(stats.find("           ALIAS:" + Sgr(14) + "Cutlass Kate\r\n"), std::string::npos);
    EXPECT_NE(stats.find("   GOLD ON BOARD:" + Sgr(14) + "98000.00\r\n"), std::string::npos);
    EXPECT_NE(stats.find("       GUNS HELD:" + Sgr(14) + "6\r\n"), std::string::npos);
    Command(*call, "\r");
    // An undone change is not spent: the identity screen opens again instead of giving the
    // once-per-game message, and it shows the old names.
    call->Type("i");
    EXPECT_EQ(call->WaitFor("    COMMAND:"), Echo('I') + IdentityPass("Cutlass Kate", "Sea Wolf"));
    call->Type("r");
    call->WaitFor("Save new info? <y/N>:");
    // A bare Enter is a second answer other than Y, so this round is undone as well and the log
    // stays empty.
    Command(*call, "\r");
    EXPECT_EQ(QuitFromMenu(*call), 0);
    // The state after quitting is still that of the roster's save, so neither the new alias nor
    // the second gun came back with the final write.
    const Player after = ReadUserFile(dir.Read("SABR.usr"))[0];
    EXPECT_EQ(after.Alias, "Cutlass Kate");
    EXPECT_EQ(after.Guns, 6);
    EXPECT_EQ(after.GoldOnBoard, 98000.0);
    EXPECT_EQ(LogAfterLogin(dir), "");
}

TEST(Identity, SavingWithoutChangesWritesTheRecordAndLogsNothing)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.Guns = 5, .GoldOnBoard = 100000.0}}});
    auto call = CallToMenu(dir);
    Command(*call, "n"); // to 2,1 with 14 turns left, in memory only
    // The file still has the starting square after the move. Without this check, the 2 read below
    // could have been written by the move itself and would prove nothing about the save.
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].XPlane, 1);
    // Opens the screen, returns without typing a name and accepts the save.
    Command(*call, "iry");
    const Player saved = ReadUserFile(dir.Read("SABR.usr"))[0];
    // The move took the ship from 1,1 to 2,1 and one of its 15 turns, and the save writes the
    // whole record, not just the names.
    EXPECT_EQ(std::tie(saved.XPlane, saved.TurnsLeft), std::make_tuple(2, 14));
    EXPECT_EQ(LogAfterLogin(dir), "");
    // The change is spent by the accepted save, even though no name differs.
    EXPECT_NE(Command(*call, "i").find("You can only change identity once per game."), std::string::npos);
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

// The roster's players: every state of a ship, names of 20 characters.
const std::vector<Player> Crews = {
    {.GoldOnBoard = 100000.0},
    Teach,
    {.RealName = "Anne Bonny", .Alias = "Twenty Chars Exactly", .ShipName = "Revenge", .XPlane = 13, .YPlane = 13,
     .TurnsLeft = 0},
    {.RealName = "William Kidd", .Alias = "Kidd", .ShipName = "Adventure Galley Two", .XPlane = 2, .YPlane = 12,
     .TurnsLeft = 1},
};

// Names are filled up with dots to 20 characters, so Kidd gets 16. They must not be longer: the
// subtraction is unsigned and would wrap round to a huge count. The state has to come already
// padded with blanks to 11 characters, as nothing is added to it here. Set afterLocation when the
// text before the line ended in another colour than 14, as it does after a location or after the
// rule.
std::string RosterLine(const std::string& alias, const std::string& ship, const std::string& state,
                       const std::string& where, bool afterLocation)
{
    auto dotted = [](std::string name) { return name + std::string(20 - name.size(), '.'); };
    return (afterLocation ? Sgr(14) : "") + dotted(alias) + Sgr(7) + " " + Sgr(14) + dotted(ship) + Sgr(7) + " " + Sgr(14) +
           state + (where.empty() ? "" : Sgr(11) + where) + "\r\n";
}

// The four records cover the states: Teach is sunk, the ship with no turns left is Anchored, and a
// single turn left is enough for Afloat. Names of exactly 20 characters, one alias and one ship,
// show the columns without any dots.
TEST(Roster, ListsEveryRecordInSlotOrder)
{
    const std::string rule = std::string(48, '-') + "\r\n";
    // The prompt "Press <RETURN> to continue..." has 29 characters, and each is wiped by stepping
    // back, writing a blank and stepping back again.
    const std::string erase = [] {
        std::string s;
        for (int i = 0; i < 29; ++i)
            s += "\b \b";
        return s;
    }();
    for (const bool cheat : {false, true}) {
        SCOPED_TRACE(cheat ? "cheat mode" : "plain play");
        GameDirectory dir;
        // The security level in the drop file is what separates the two rounds: with 32000 the
        // call is offered cheat mode, with 10 it is not.
        WriteWorld(dir, World{.Players = Crews, .Caller = {.Security = cheat ? "32000" : "10"}});
        auto call = cheat ? CheatCallToMenu(dir) : CallToMenu(dir);
        Command(*call, "gb1\r"); // the roster shows the record as it is now: saved first
        call->Type("l");
        const std::string roster = call->WaitFor("Press <RETURN> to continue...");
        auto where = [cheat](const char* square) { return cheat ? std::string(square) : std::string(); };
        // The location column appears in cheat mode only, and it changes the colour codes around
        // it. A location leaves colour 11 set, so the next line must switch back to 14, while the
        // closing prompt needs no code. In plain play each line ends in 14, so the lines after the
        // first need no code and the prompt does. The first line follows the white rule and has
        // the code in both modes.
        EXPECT_EQ(roster, Echo('L') + rule + Sgr(11) + "Name                 Ship                 Status" +
                              (cheat ? Sgr(14) + "    LOCATION\r\n" : "\r\n") + Sgr(15) + rule +
                              RosterLine("Cutlass Kate", "Sea Wolf", "Afloat     ", where("1,1"), true) + // after the rule
                              RosterLine("Blackbeard", "Queen Anne", "Sunk       ", where("4,7"), cheat) +
                              RosterLine("Twenty Chars Exactly", "Revenge", "Anchored   ", where("13,13"), cheat) +
                              RosterLine("Kidd", "Adventure Galley Two", "Afloat     ", where("2,12"), cheat) +
                              (cheat ? "" : Sgr(11)) + "Press <RETURN> to continue...");
        EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Guns, 6);
        EXPECT_EQ(Command(*call, "\r"), erase);
        EXPECT_EQ(QuitFromMenu(*call), 0);
    }
}

// The statistics block of a record, as shown in slot number `slot`.
std::string Block(int slot, const Player& p)
{
    // Every line sets its label to colour 11 and its value to 14, so a block leaves 14 set and the
    // text after it needs its own code.
    auto line = [](const char* label, const std::string& value) {
        return Sgr(11) + label + Sgr(14) + value + "\r\n";
    };
    char gold[2][32];
    // Gold is shown with two decimals, so 1234.5 becomes 1234.50; the buffer's size is passed
    // along, so a longer number would be cut and not overrun it.
    std::snprintf(gold[0], sizeof gold[0], "%.2f", p.GoldOnBoard);
    std::snprintf(gold[1], sizeof gold[1], "%.2f", p.GoldBuried);
    return line("   PLAYER NUMBER:", std::to_string(slot)) + line("       REAL NAME:", p.RealName) +
           line("           ALIAS:", p.Alias) + line("       SHIP NAME:", p.ShipName) +
           line("         X PLANE:", std::to_string(p.XPlane)) + line("         Y PLANE:", std::to_string(p.YPlane)) +
           line("   GOLD ON BOARD:", gold[0]) + line("     GOLD BURIED:", gold[1]) +
           line("       CREW SIZE:", std::to_string(p.Crew)) + line("       GUNS HELD:", std::to_string(p.Guns)) +
           line("     SHIP STATUS:", p.Afloat ? "Afloat" : "Sunk") +
           line("      TURNS LEFT:", std::to_string(p.TurnsLeft)) +
           line("        INACTIVE:", std::to_string(p.Inactive) + " days");
}

// The caller sits in slot 1 behind Teach, so a block built from the first record would be noticed.
// Slots count from 0, and the player number shown is that same index.
TEST(Statistics, ShowsTheCallersOwnBlock)
{
    // A real name of 30 characters, inactive for days until this call.
    const Player roberts{.RealName = "Bartholomew Roberts Jr The 3rd", .Alias = "Black Bart",
                         .ShipName = "Royal Fortune", .Guns = 3, .GoldBuried = 1234.5, .GoldOnBoard = 100000.0,
                         .Crew = 8, .XPlane = 7, .YPlane = 12, .Inactive = 9, .TurnsLeft = 11};
    GameDirectory dir;
    // The names are given here because WriteWorld would otherwise make the first player, Teach,
    // the caller. First and last name joined by a blank give the 30 characters of the record's
    // real name.
    WriteWorld(dir, World{.Players = {Teach, roberts},
                          .Caller = {.FirstName = "Bartholomew", .LastName = "Roberts Jr The 3rd"}});
    auto call = CallToMenu(dir);
    Command(*call, "gb1\r");
    call->Type("y");
    // The expected block is the stored record with what this call changed: one gun bought for
    // 2,000, from 3 to 4 and from 100,000 to 98,000 gold, and the 9 inactive days set back to 0 by
    // calling.
    Player shown = roberts;
    shown.Guns = 4;
    shown.GoldOnBoard = 98000.0;
    shown.Inactive = 0;
    EXPECT_EQ(call->WaitFor("Press <RETURN> to continue..."),
              Echo('Y') + "\r\n\r\n" + Block(1, shown) + Sgr(11) + "Press <RETURN> to continue...");
    // Read while the call is still running, so the purchase and the cleared inactive days must be
    // in the file before the player quits.
    const Player saved = ReadUserFile(dir.Read("SABR.usr"))[1];
    EXPECT_EQ(saved.Guns, 4);
    EXPECT_EQ(saved.Inactive, 0);
    Command(*call, "\r");
    EXPECT_EQ(QuitFromMenu(*call), 0);
}

TEST(Statistics, CheatModeShowsAnyPlayerByRealName)
{
    const Player turner{.RealName = "WILL TURNER", .Alias = "Bootstrap", .ShipName = "Flying Fish", .Guns = 2,
                        .GoldBuried = 0.0, .GoldOnBoard = 12.25, .Crew = 1, .XPlane = 3, .YPlane = 9,
                        .Afloat = false, .Inactive = 4, .TurnsLeft = 0};
    const Player caller{.Inactive = 2};
    struct Case {
        std::string Typed, Echoed;
        std::string Shown; // the block, or nothing
    };
    // Viewing yourself shows 0 inactive days instead of the stored 2, because the call itself
    // counts as activity. Turner has not called, so his block keeps its 4 days.
    Player self = caller;
    self.Inactive = 0;
    const Case cases[] = {
        {"\r", "", Block(0, self)},
        {"will turner\r", "WILL TURNER", Block(2, turner)},
        // Stored in mixed case: the entry, in capitals, matches it in any letter case.
        {"ed teach\r", "ED TEACH", Block(1, Teach)},
        {"nobody\r", "NOBODY", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Typed);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {caller, Teach, turner}, .Caller = {.Security = "32000"}});
        auto call = CheatCallToMenu(dir);
        call->Type("y" + c.Typed);
        // For an unknown name c.Shown is empty, so the closing prompt follows the blank lines
        // directly and no error text is expected.
        EXPECT_EQ(call->WaitFor("Press <RETURN> to continue..."),
                  Echo('Y') + "\r\n" + Sgr(12) + "Enter REAL NAME or press ENTER to view yourself:" + c.Echoed +
                      "\r\n\r\n\r\n" + c.Shown + Sgr(11) + "Press <RETURN> to continue...");
        Command(*call, "\r");
        EXPECT_EQ(QuitFromMenu(*call), 0);
    }
}

// The sysop's name at the cheat-mode prompt comes in capitals: a record that
// holds it exactly is played as before; else a record that holds it in any
// letter case; else a new player is enrolled.
TEST(CheatMode, PlaysUnderANameStoredInAnyLetterCase)
{
    // The two Mary Reads differ in letter case only, and the mixed-case one is placed in the
    // earlier slot. A search that took the first match in any letter case would play Twin, so the
    // expected Mary shows that an exact match goes first. Anne Bonny is stored in mixed case alone
    // and can be found only by the looser match.
    const Player mixed{.RealName = "Anne Bonny", .Alias = "Anne", .ShipName = "Revenge", .GoldOnBoard = 9000.0};
    const Player capitals{.RealName = "MARY READ", .Alias = "Mary", .ShipName = "Ranger", .GoldOnBoard = 9000.0};
    const Player twin{.RealName = "Mary Read", .Alias = "Twin", .ShipName = "Echo", .GoldOnBoard = 9000.0};
    struct Case {
        const char* Typed;
        const char* Plays; // the alias of the record played, or none: enrolled
    };
    for (const Case& c : {Case{"anne bonny", "Anne"}, Case{"mary read", "Mary"}, Case{"ben gunn", nullptr}}) {
        SCOPED_TRACE(c.Typed);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Kate, mixed, twin, capitals}, .Caller = {.Security = "32000"}});
        // The call is driven by hand up to the name prompt, because the name typed there is what
        // this test varies.
        auto call = std::make_unique<Call>(dir, CallOptions{.FakeTime = FrozenClock});
        call->WaitFor("Press <RETURN> to continue...");
        call->Type("\r");
        call->WaitFor("Do you want to cheat?  (y/N):");
        call->Type("y");
        call->WaitFor("Enter a REAL name (Default=John Smith):");
        call->Type(std::string(c.Typed) + "\r");
        // The alias prompt appears for a name that no record holds, which is proof enough of
        // enrolment. The call is hung up there, ends with exit code 1, and the checks below are
        // skipped, as they need an alias to compare.
        if (!c.Plays) {
            call->WaitFor("Enter an alias:");
            call->Hangup();
            EXPECT_EQ(call->Wait(), 1);
            continue;
        }
        EXPECT_NE(DeclineLotteryToMenu(*call).find(std::string(c.Plays) + " Commanding The "), std::string::npos);
        // Buying a gun marks the record in play. All four start with 5 guns, and the three that
        // may be played here hold 9,000 gold, enough for the price of 2,000.
        call->Type("gb1\r");
        call->WaitFor(MenuPrompt);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
        // Still four records, so no new player was added. This is an ASSERT because the loop below
        // would pass without checking anything if the file came back empty.
        ASSERT_EQ(players.size(), 4u);
        // Exactly the played record may have 6 guns; a 6 elsewhere means the game saved into the
        // wrong slot. Comparing with c.Plays is valid here because the case without an alias has
        // already left through continue.
        for (const Player& p : players)
            EXPECT_EQ(p.Guns, p.Alias == c.Plays ? 6 : 5) << p.Alias;
    }
}

} // namespace
} // namespace e2e
