// The game's shared files end to end: the user file and enrolment, the
// daily maintenance, the log, the ship table and the top ten, including
// files carried over from a DOS machine and files that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>

#include "tests/e2e/menu_scenarios.h"
#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const std::string CrLf = "\r\n";

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find(CrLf, start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

std::string LinesOf(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + CrLf;
    return text;
}

// A plain caller from the title screen to the first alias prompt.
std::unique_ptr<Call> NewCaller(const GameDirectory& dir, const std::string& clock,
                                DropFileFields caller = {.Graphics = "0"})
{
    dir.Write("DORINFO1.DEF", DropFile(caller));
    auto call = std::make_unique<Call>(dir, CallOptions{.FakeTime = clock});
    call->WaitFor("Press <RETURN> to continue...");
    call->Type("\r");
    call->WaitFor("Enter an alias:");
    return call;
}

// From the end of enrolment past the lottery to the menu.
void ToMenuAfterEnrolment(Call& call)
{
    call.WaitFor("Would you like to play the lottery? Y/n:");
    call.Type("n");
    call.WaitFor(MenuPrompt);
}

TEST(FirstCall, InAnEmptyDirectoryEnrolsMaintainsLogsAndRanks)
{
    GameDirectory dir;
    auto call = NewCaller(dir, "2026-07-15 14:05:00");
    call->Type("kate\r");
    EXPECT_EQ(call->WaitFor("Enter a name for your ship:"),
              "KATE" + CrLf + CrLf + CrLf + "They also gave colorful names to their ships." + CrLf +
                  "Enter a name for your ship:");
    call->Type("the sea wolf\r");
    EXPECT_EQ(call->WaitFor("Moving treasure ships." + CrLf),
              "THE SEA WOLF" + CrLf + "Repairing ships." + CrLf + "Doing daily maintenance." + CrLf +
                  "Moving Spanish Armada." + CrLf + "Moving treasure ships." + CrLf);
    call->WaitFor("Would you like to play the lottery? Y/n:");
    call->Type("n");
    call->WaitFor(MenuPrompt);
    call->Type("q");
    call->WaitFor("Want to see the high score list? (y/N) ");
    call->Type("y");
    const std::string pad(20, ' ');
    EXPECT_EQ(call->WaitFor("Press <RETURN> to continue..."),
              "Y" + CrLf + LinesOf(std::vector<std::string>(10, "")) +
                  LinesOf({pad + "======--------------------------======",
                           pad + ">>>   Sabrewake Top Ten Captains   <<<",
                           pad + "======--------------------------======",
                           pad + "#    Captain's Name        Score",
                           pad + "--- ---------------------  -----------",
                           pad + "1.   Kate................  1000",
                           pad + "======--------------------------======",
                           std::string(21, ' ') + "///     High Score Last Month    \\\\\\",
                           "                    <<<               None             >>>",
                           "                     \\\\\\               $0             ///",
                           pad + "======--------------------------======"}) +
                  pad + "Press <RETURN> to continue...");
    call->Type("\r");
    EXPECT_EQ(call->Wait(), 0);

    // The sysop saw the new user file; the caller did not.
    EXPECT_NE(call->Local().find("** User FILE CREATED **\n"), std::string::npos);
    EXPECT_EQ(call->Caller().find("User FILE"), std::string::npos);

    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    const Player& kate = players[0];
    EXPECT_EQ(kate.RealName, "John Smith");
    EXPECT_EQ(kate.Alias, "Kate");
    EXPECT_EQ(kate.ShipName, "Sea Wolf");
    EXPECT_EQ(kate.Guns, 5);
    EXPECT_EQ(kate.Crew, 5);
    EXPECT_EQ(kate.GoldOnBoard, 500.0);
    EXPECT_EQ(kate.GoldBuried, 500.0);
    EXPECT_EQ(kate.XPlane, 1);
    EXPECT_EQ(kate.YPlane, 1);
    EXPECT_TRUE(kate.Afloat);
    EXPECT_EQ(kate.Inactive, 0);
    EXPECT_EQ(kate.TurnsLeft, 15);
    EXPECT_EQ(dir.Read("SABR.usr").substr(103), std::string("\x10") + std::string(16, '-'));

    EXPECT_EQ(dir.Read("sabr.log"), "14:05 - NEW PLAYER => Kate of The Sea Wolf" + CrLf +
                                        "**** Log entries for 07/15/2026 ****" + CrLf + "14:05 - Kate logged in." +
                                        CrLf);

    // The Armada and the treasure ships as the clock seeded the generator.
    Generator random = Generator::At(14, 5, 0, 0);
    const int armadaX = random.Random(12) + 1;
    const int armadaY = random.Random(12) + 1;
    EXPECT_EQ(dir.Read("SABR.DAY"), "2026\r\n7\r\n15\r\n3\r\n" + std::to_string(armadaX) + CrLf +
                                        std::to_string(armadaY) + CrLf);
    const Ships ships = ReadShipFile(dir.Read("sabrship.dat"));
    EXPECT_EQ(dir.Read("sabrship.dat").size(), 70u);
    for (const Ship& ship : ships) {
        EXPECT_EQ(ship.XPlane, random.Random(11) + 2);
        EXPECT_EQ(ship.YPlane, random.Random(12) + 1);
        EXPECT_FALSE(ship.Sunk);
        EXPECT_EQ(ship.Treasure, random.Random(29) + 1);
    }
    EXPECT_EQ(dir.Read("sabrking.sco"), "                    <<<               None             >>>\r\n"
                                        "                     \\\\\\               $0             ///\r\n");
    const std::string bulletin = dir.Read("SABRHIGH.ASC");
    EXPECT_NE(bulletin.find(pad + "1.   Kate................  1000\r\n"), std::string::npos);
    const std::string end = pad + "Press <RETURN> to continue...\x01\r\n \r\n";
    EXPECT_EQ(bulletin.substr(bulletin.size() - end.size()), end);
}

TEST(Enrolment, NamesMustBeUniqueAfterProperCase)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.RealName = "Anne Bonny", .Alias = "Sea Dog", .ShipName = "Revenge"}}});
    auto call = NewCaller(dir, FrozenClock);
    // Enter alone asks again without a new prompt.
    call->Type("\r");
    EXPECT_EQ(call->WaitFor(CrLf), CrLf);
    call->Type("sea dog\r");
    EXPECT_EQ(call->WaitFor("Enter an alias:"), "SEA DOG" + CrLf + CrLf + CrLf +
                                                   "Hey! That name has already been taken, mate!" + CrLf + CrLf +
                                                   "Enter an alias:");
    // Another player's ship name is a free alias.
    call->Type("revenge\r");
    call->WaitFor("Enter a name for your ship:");
    call->Type("the revenge\r");
    EXPECT_EQ(call->WaitFor("Enter a name for your ship:"),
              "THE REVENGE" + CrLf + CrLf + "Argh! Shiver me timbers,mate! That name has already been taken!" +
                  CrLf + CrLf + "Enter a name for your ship:");
    call->Type("the flying fish\r");
    ToMenuAfterEnrolment(*call);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 2u);
    EXPECT_EQ(players[1].Alias, "Revenge");
    EXPECT_EQ(players[1].ShipName, "Flying Fish");
    EXPECT_NE(dir.Read("sabr.log").find("09:05 - NEW PLAYER => Revenge of The Flying Fish\r\n"), std::string::npos);
}

TEST(Enrolment, ControlCharactersNeverReachANameOrTheLog)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.RealName = "Anne Bonny"}}});
    auto call = NewCaller(dir, FrozenClock);
    // Line feed, bell, form feed and a local extended key's 0 are keys
    // that line input takes; the stored name keeps the printable ones.
    call->Type(std::string("Black\n\a\f\0Bart\r", 15));
    call->WaitFor("Enter a name for your ship:");
    call->Type("\aGhost\r");
    ToMenuAfterEnrolment(*call);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[1].Alias, "Blackbart");
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[1].ShipName, "Ghost");
    EXPECT_NE(dir.Read("sabr.log").find("09:05 - NEW PLAYER => Blackbart of The Ghost\r\n"), std::string::npos);
    EXPECT_NE(dir.Read("SABRHIGH.ASC").find("Blackbart..........."), std::string::npos);
}

// A BBS user name with an escape sequence and a bell: the player is known
// and stored by its printable characters, and neither reaches a screen.
TEST(Enrolment, ADropFileNameKeepsOnlyItsPrintableCharacters)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.RealName = "Anne Bonny"}}});
    auto call = NewCaller(dir, FrozenClock, {.FirstName = "Mary\x1b[2J", .LastName = "\aRead\x1b]0;x\a", .Graphics = "0"});
    call->Type("mary\r");
    call->WaitFor("Enter a name for your ship:");
    call->Type("ranger\r");
    ToMenuAfterEnrolment(*call);
    call->Type("y");
    EXPECT_NE(call->WaitFor("Press <RETURN> to continue...").find("REAL NAME:Mary[2J Read]0;x"), std::string::npos);
    call->Type("\r");
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[1].RealName, "Mary[2J Read]0;x");
    for (const std::string* screen : {&call->Caller(), &call->Local()}) {
        EXPECT_EQ(screen->find('\a'), std::string::npos);
        EXPECT_EQ(screen->find("\x1b]"), std::string::npos);
        EXPECT_EQ(screen->find("\x1b[2J"), std::string::npos);
    }
}

// The name typed in cheat mode keeps its printable characters too: with the
// bell that line input takes left out, it is another player's name.
TEST(Enrolment, ACheatModeNameKeepsOnlyItsPrintableCharacters)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}, Player{.RealName = "ANNE BONNY", .Alias = "Anne", .ShipName = "Revenge"}},
                          .Caller = DropFileFields{.Security = "32000"}});
    auto call = CheatCallToMenu(dir, {}, "anne\a bonny");
    EXPECT_NE(call->Caller().find("Anne Commanding The Revenge"), std::string::npos);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).size(), 2u);
}

TEST(Enrolment, HangingUpAtAPromptLeavesTheUserFileAsItWas)
{
    for (const char* typed : {"", "kate\r"}) {
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{.RealName = "Anne Bonny"}, Player{.RealName = "Mary Read",
                                                                                   .Alias = "Mary"}}});
        const auto before = dir.Snapshot();
        auto call = NewCaller(dir, FrozenClock);
        call->Type(typed);
        if (*typed)
            call->WaitFor("Enter a name for your ship:");
        call->Hangup();
        EXPECT_EQ(call->Wait(), 1);
        auto after = GameState(dir);
        after.erase("DORINFO1.DEF");
        auto expected = before;
        expected.erase("DORINFO1.DEF");
        EXPECT_EQ(after, expected);
    }
}

TEST(UserFile, ACallerWithTwoRecordsGetsTheFirst)
{
    GameDirectory dir;
    std::vector<Player> players(7);
    for (int i = 0; i < 7; ++i) {
        players[static_cast<size_t>(i)].RealName = "Player " + std::to_string(i);
        players[static_cast<size_t>(i)].Alias = "Alias " + std::to_string(i);
    }
    players[2].RealName = players[5].RealName = "John Smith";
    WriteWorld(dir, World{.Players = players, .Caller = DropFileFields{.Graphics = "0"}, .CallerAsGiven = true});
    std::string screen;
    auto call = CallToMenu(dir, {}, &screen);
    EXPECT_NE(screen.find("     Alias 2 Commanding The Sea Wolf"), std::string::npos);
    call->Type("n");
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const std::vector<Player> after = ReadUserFile(dir.Read("SABR.usr"));
    EXPECT_EQ(after[2].XPlane, 2);
    EXPECT_EQ(after[5].XPlane, 1);
}

TEST(UserFile, ATornLastRecordIsOverwrittenByTheNextPlayer)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.RealName = "Anne Bonny"}, Player{.RealName = "Mary Read",
                                                                               .Alias = "Mary"}}});
    dir.Write("SABR.usr", dir.Read("SABR.usr") + std::string(50, '\xAB'));
    auto call = NewCaller(dir, FrozenClock);
    call->Type("kate\r");
    call->WaitFor("Enter a name for your ship:");
    call->Type("swift\r");
    ToMenuAfterEnrolment(*call);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(dir.Read("SABR.usr").size(), 360u);
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    EXPECT_EQ(players[2].Alias, "Kate");
    EXPECT_EQ(players[2].RealName, "John Smith");
}

TEST(DosFiles, RecordsAndTextFilesFromADosMachineReadAsTheyAre)
{
    GameDirectory dir;
    // A record built by hand from the layout: gold 0.1 on board, a length
    // byte beyond the field, garbage after the names, upper-case 8.3 names,
    // LF line ends and a trailing Ctrl-Z.
    std::string record(120, '\0');
    record.replace(0, 11, "\x0AJohn Smith");
    record.replace(11, 5, "\xDE\xAD\xBE\xEF\x01");
    record.replace(36, 5, "\x04Kate");
    record.replace(57, 5, "\xFFWolf");
    record.replace(78, 2, "\x05\x00", 2);
    record.replace(80, 6, "\x89\x00\x00\x00\x00\x7A", 6);
    record.replace(86, 6, "\x7D\xCD\xCC\xCC\xCC\x4C");
    record.replace(92, 2, "\x05\x00", 2);
    record.replace(94, 2, "\x03\x00", 2);
    record.replace(96, 2, "\x04\x00", 2);
    record[98] = 1;
    record.replace(99, 2, "\x02\x00", 2);
    record.replace(101, 2, "\x09\x00", 2);
    record.replace(103, 17, "\x10----------------");
    dir.Write("SABR.USR", record);
    dir.Write("SABRSHIP.DAT", ShipFile(Ships{}));
    dir.Write("SABR.DAY", "2026\n7\n4\n6\n13\n13\n\x1a");
    dir.Write("SABR.LOG", "09:00 - Mary logged in.\n\x1a");
    dir.Write("DORINFO1.DEF", DropFile({.Graphics = "0"}));
    auto call = CallToMenu(dir);
    call->Type("y");
    EXPECT_NE(call->WaitFor("Press <RETURN> to continue..."), "");
    call->Type("\r");
    call->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const std::string screen = call->Caller();
    EXPECT_NE(screen.find("     Kate Commanding The Wolf" + std::string(16, '\0') + CrLf), std::string::npos);
    EXPECT_NE(screen.find("   GOLD ON BOARD:0.10" + CrLf), std::string::npos);
    EXPECT_NE(screen.find("     Location:3,4" + CrLf), std::string::npos);

    // The files kept their DOS names; only what the call changed differs:
    // Inactive became 0 on entering the command loop. Beside them stand the
    // lock file, the calls' numbers and the sysop's report.
    EXPECT_EQ(dir.Files(),
              (std::vector<std::string>{"DORINFO1.DEF", "SABR.CFG", "SABR.DAY", "SABR.ERR", "SABR.LCK", "SABR.LOG",
                                        "SABR.USR", "SABRHIGH.ASC", "SABRSHIP.DAT", "sabrcall.dat", "sabrking.sco"}));
    std::string expected = record;
    expected.replace(99, 2, "\x00\x00", 2);
    EXPECT_EQ(dir.Read("SABR.USR"), expected);
    EXPECT_EQ(dir.Read("SABR.LOG"), "09:00 - Mary logged in.\r\n09:05 - Kate logged in.\r\n");
}

TEST(Maintenance, SecondCallOfTheDayLoadsTheShips)
{
    GameDirectory dir;
    World world{.Players = {Player{}}, .Caller = DropFileFields{.Graphics = "0"}};
    world.TreasureShips[3] = Ship{1, 1, false, 12};
    world.TreasureShips[6] = Ship{1, 1, true, 0};
    WriteWorld(dir, world);
    std::string screen;
    auto call = CallToMenu(dir, {}, &screen);
    EXPECT_EQ(screen.find("Repairing ships."), std::string::npos);
    EXPECT_NE(screen.find("     Cutlass Kate Commanding The Sea Wolf" + CrLf +
                          "     Treasure ship bearing $12000 in gold and jewels" + CrLf +
                          "     Debris from a sunken treasure ship" + CrLf),
              std::string::npos);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadShipFile(dir.Read("sabrship.dat"))[3].Treasure, 12);
}

TEST(Maintenance, AMissingShipTableOnAMaintainedDayIsARunTimeError)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}}});
    dir.Remove("sabrship.dat");
    const auto before = dir.Snapshot();
    Call call(dir, {.FakeTime = FrozenClock});
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    EXPECT_EQ(call.Wait(), 2);
    EXPECT_NE(call.Local().find("Program terminated\nRun-time error occurred\nExitcode = 2\n"), std::string::npos);
    EXPECT_EQ(GameState(dir), before);
}

TEST(Maintenance, ADayFileThatIsNotNumbersIsARunTimeError)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}}});
    dir.Write("SABR.DAY", "2026\r\nJuly\r\n4\r\n6\r\n13\r\n13\r\n");
    Call call(dir, {.FakeTime = FrozenClock});
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    EXPECT_EQ(call.Wait(), 106);
    EXPECT_NE(call.Local().find("Exitcode = 106\n"), std::string::npos);
}

// Players before a maintenance and what the maintenance makes of them.
struct Fortune {
    double OnBoard, Buried;
    double OnBoardAfter, BuriedAfter;
};

TEST(Maintenance, NewDayRepairsGivesTurnsAndTopsUpEmptyHolds)
{
    const Fortune fortunes[] = {
        {0, 1200, 500, 700}, {0, 300, 500, 0}, {0, 500, 500, 0}, {0, 0, 500, 0}, {0.01, 9000, 0.01, 9000},
    };
    GameDirectory dir;
    World world{.Caller = DropFileFields{.FirstName = "Caller", .LastName = "", .Graphics = "0"}};
    for (size_t i = 0; i < std::size(fortunes); ++i) {
        world.Players.push_back(Player{.RealName = "P" + std::to_string(i), .Alias = "A" + std::to_string(i),
                                       .GoldBuried = fortunes[i].Buried, .GoldOnBoard = fortunes[i].OnBoard,
                                       .XPlane = 7, .YPlane = 9, .Afloat = i % 2 == 0, .Inactive = 3,
                                       .TurnsLeft = 0});
    }
    world.Players.push_back(Player{.RealName = "Caller", .Alias = "Me", .Afloat = false, .TurnsLeft = 2});
    WriteWorld(dir, world);
    dir.Write("SABR.DAY", "2026\r\n7\r\n3\r\n5\r\n4\r\n4\r\n");
    std::string screen;
    auto call = CallToMenu(dir, {}, &screen);
    EXPECT_NE(screen.find("Repairing ships." + CrLf + "Doing daily maintenance." + CrLf), std::string::npos);
    // The caller plays the repaired ship with the day's turns.
    EXPECT_NE(screen.find("     Me Commanding The Sea Wolf" + CrLf), std::string::npos);
    EXPECT_NE(screen.find("     15 turns remaining." + CrLf), std::string::npos);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    for (size_t i = 0; i < std::size(fortunes); ++i) {
        EXPECT_NEAR(players[i].GoldOnBoard, fortunes[i].OnBoardAfter, 1e-9) << i;
        EXPECT_NEAR(players[i].GoldBuried, fortunes[i].BuriedAfter, 1e-9) << i;
        EXPECT_TRUE(players[i].Afloat) << i;
        EXPECT_EQ(players[i].TurnsLeft, 15) << i;
        EXPECT_EQ(players[i].Inactive, 4) << i;
        EXPECT_EQ(players[i].Guns, 5) << i;
        EXPECT_EQ(players[i].XPlane, 7) << i;
    }
    EXPECT_EQ(players.back().Inactive, 0);
    EXPECT_EQ(dir.Read("sabrking.sco").substr(0, 58), "                    <<<               None             >>>");
    EXPECT_EQ(dir.Read("SABR.DAY").substr(0, 12), "2026\r\n7\r\n4\r\n");
}

TEST(Maintenance, NewMonthResetsFortunesAndCrownsLastMonthsBest)
{
    // The day number fell (30 June to 4 July), and a bulletin from June.
    GameDirectory dir;
    World world{.Caller = DropFileFields{.FirstName = "Caller", .LastName = "", .Graphics = "0"}};
    world.Players.push_back(Player{.RealName = "Caller", .Alias = "Me", .Guns = 9, .GoldBuried = 77000,
                                   .GoldOnBoard = 2500, .Crew = 1, .XPlane = 4, .YPlane = 6});
    world.Players.push_back(Player{.RealName = "Other", .Alias = "Other", .Guns = 0, .GoldBuried = 0,
                                   .GoldOnBoard = 0, .Crew = 10, .XPlane = 12, .YPlane = 2, .TurnsLeft = 3});
    WriteWorld(dir, world);
    dir.Write("SABR.DAY", "2026\r\n6\r\n30\r\n2\r\n4\r\n4\r\n");
    const std::string pad(20, ' ');
    dir.Write("SABRHIGH.ASC", pad + "x\r\n" + pad + "x\r\n" + pad + "x\r\n" + pad + "x\r\n" + pad + "x\r\n" + pad +
                                  "1.   Cutlass Kate........  2500\r\n");
    auto call = CallToMenu(dir);
    EXPECT_EQ(QuitFromMenu(*call), 0);
    for (const Player& p : ReadUserFile(dir.Read("SABR.usr"))) {
        EXPECT_EQ(p.GoldOnBoard, 500.0);
        EXPECT_EQ(p.GoldBuried, 500.0);
        EXPECT_EQ(p.Guns, 5);
        EXPECT_EQ(p.Crew, 5);
        EXPECT_EQ(p.TurnsLeft, 15);
    }
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[1].XPlane, 12);
    const std::string king = pad + "<<<      " + "    Cutlass Kate     " + "     >>>\r\n" + std::string(21, ' ') +
                             "\\\\\\     " + std::string(8, ' ') + "$2500" + std::string(8, ' ') + "     ///\r\n";
    EXPECT_EQ(dir.Read("sabrking.sco"), king);
    EXPECT_NE(dir.Read("SABRHIGH.ASC").find(king), std::string::npos);
}

TEST(Maintenance, FirstRunEverOnTheFirstIsANewMonth)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 4000, .Crew = 9}}});
    dir.Remove("SABR.DAY");
    auto call = CallToMenu(dir, {.FakeTime = "2026-08-01 10:00:00"});
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Crew, 5);
    EXPECT_EQ(dir.Read("sabrking.sco").substr(0, 58), "                    <<<               None             >>>");
}

TEST(Maintenance, NoNewMonthFromTheTwentiethToTheTwentyFifth)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{.GoldOnBoard = 4000, .Crew = 9}}});
    dir.Write("SABR.DAY", "2026\r\n1\r\n20\r\n2\r\n4\r\n4\r\n");
    auto call = CallToMenu(dir, {.FakeTime = "2026-02-25 10:00:00"});
    EXPECT_EQ(QuitFromMenu(*call), 0);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].Crew, 9);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr"))[0].GoldOnBoard, 4000.0);
}

TEST(GameLog, KeepsTheHundredNewestLinesCutToEighty)
{
    for (size_t before : {99u, 100u, 130u}) {
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Player{}}});
        std::vector<std::string> lines;
        for (size_t i = 0; i < before; ++i)
            lines.push_back("line " + std::to_string(i) + (i == before - 1 ? std::string(90, '+') : ""));
        dir.Write("sabr.log", LinesOf(lines));
        auto call = CallToMenu(dir);
        EXPECT_EQ(QuitFromMenu(*call), 0);
        const std::vector<std::string> after = Lines(dir.Read("sabr.log"));
        ASSERT_EQ(after.size(), 100u) << before;
        EXPECT_EQ(after.front(), before == 99 ? "line 0" : "line " + std::to_string(before - 99));
        EXPECT_EQ(after[98], ("line " + std::to_string(before - 1) + std::string(90, '+')).substr(0, 80));
        EXPECT_EQ(after[99], "09:05 - Cutlass Kate logged in.");
    }
}

TEST(WholeFileRewrites, AFullDiskLeavesTheOldFileWholeAndEndsTheCall)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}}});
    std::vector<std::string> lines(100, std::string(79, 'x'));
    dir.Write("sabr.log", LinesOf(lines));
    const auto before = dir.Snapshot();
    // The log is 8,100 bytes; no file may grow past 4,000.
    Call call(dir, {.FakeTime = FrozenClock, .FileSizeLimit = 4000});
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    EXPECT_EQ(call.Wait(), 101);
    EXPECT_NE(call.Local().find("Run-time error occurred\nExitcode = 101\n"), std::string::npos);
    // The sysop's line says which file could not be written, and why.
    const std::string why = "\nCannot write the new copy of " + dir.PathOf("sabr.log") + ": File too large\n";
    EXPECT_NE(call.Local().find(why), std::string::npos) << call.Local();
    EXPECT_EQ(GameState(dir), before);
}

} // namespace
} // namespace e2e
