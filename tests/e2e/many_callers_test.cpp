// Several lines on one game directory: two real copies of the game, each
// with its own drop file as a multi-node BBS gives it, driven step by step so
// that each race happens in a known order. A lottery ticket played while
// another line waits at the prompt, a battle against a player at his menu,
// the same player calling twice, two new players or two identity changes
// taking one name, the first calls of a day started together, a treasure
// ship taken on another line, a captain sunk on another line while he is
// about to fight a treasure ship, plays the lottery or undoes an identity
// change, and sabrout while a call is in progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include "tests/e2e/expected_screen.h"
#include "tests/e2e/menu_scenarios.h"
#include "tests/e2e/random_trace.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"

namespace e2e {
using namespace kit;
namespace {

const Player Anne{.RealName = "Anne Bonny", .Alias = "Anne", .ShipName = "Revenge", .XPlane = 5, .YPlane = 5};
const Player Mary{.RealName = "Mary Read", .Alias = "Mary", .ShipName = "Ranger", .XPlane = 5, .YPlane = 5};

// A call of the player on a line of his own: the drop file in a node file of
// the game directory, named on the command line. A local call is on COM0.
// The options give the program and the account when they are not the
// tests' own.
std::unique_ptr<Call> CallOnLine(const GameDirectory& dir, const Player& player, int node,
                                 std::string fakeTime = FrozenClock, Line how = Line::Device, CallOptions options = {})
{
    const std::string file = "node" + std::to_string(node) + ".def";
    const size_t blank = player.RealName.find(' ');
    dir.Write(file, DropFile({.FirstName = player.RealName.substr(0, blank),
                              .LastName = player.RealName.substr(blank + 1),
                              .Port = how == Line::Local ? "COM0" : "COM1"}));
    options.How = how;
    options.FakeTime = std::move(fakeTime);
    options.Arguments = {dir.PathOf(file)};
    return std::make_unique<Call>(dir, options);
}

std::unique_ptr<Call> OnLineToMenu(const GameDirectory& dir, const Player& player, int node,
                                   std::string fakeTime = FrozenClock, Line how = Line::Device,
                                   CallOptions options = {})
{
    auto call = CallOnLine(dir, player, node, std::move(fakeTime), how, std::move(options));
    call->WaitFor(TitlePrompt);
    call->Type("\r");
    DeclineLotteryToMenu(*call);
    return call;
}

Player RecordOf(const GameDirectory& dir, size_t slot) { return ReadUserFile(dir.Read("SABR.usr")).at(slot); }

void ExpectSameRecord(const Player& got, const Player& want)
{
    EXPECT_EQ(std::tie(got.Alias, got.ShipName, got.Crew, got.Guns, got.Afloat, got.TurnsLeft, got.XPlane,
                       got.YPlane, got.Inactive),
              std::tie(want.Alias, want.ShipName, want.Crew, want.Guns, want.Afloat, want.TurnsLeft, want.XPlane,
                       want.YPlane, want.Inactive));
    EXPECT_EQ(got.GoldOnBoard, want.GoldOnBoard);
    EXPECT_EQ(got.GoldBuried, want.GoldBuried);
}

// The lottery's draw on the frozen clock, and a ticket of other digits,
// which matches none of it.
struct FrozenDraw {
    std::string Draw;
    std::string Ticket;
};

FrozenDraw DrawOfFrozenClock()
{
    FrozenDraw d;
    Generator g = Generator::At(9, 5, 0, 0);
    for (int i = 0; i < 4; ++i)
        d.Draw += static_cast<char>('0' + g.Random(10));
    for (char digit = '0'; d.Ticket.size() < 4; ++digit) {
        if (d.Draw.find(digit) == std::string::npos)
            d.Ticket.push_back(digit);
    }
    return d;
}

TEST(ManyCallers, ATicketPlayedWhileAnotherLineWaitsAtTheLotteryStaysInThePot)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}});
    dir.Write("SABR.POT", "10000\r\n");
    // Both draws come from the same frozen clock: a ticket of other digits
    // matches none of them, and each play adds $10.
    const auto [draw, ticket] = DrawOfFrozenClock();

    auto anne = CallOnLine(dir, Anne, 1);
    anne->WaitFor(TitlePrompt);
    anne->Type("\r");
    EXPECT_NE(anne->WaitFor(LotteryQuestion).find("$10000.00"), std::string::npos);
    auto mary = CallOnLine(dir, Mary, 2);
    mary->WaitFor(TitlePrompt);
    mary->Type("\r");
    mary->WaitFor(LotteryQuestion);
    mary->Type("y" + ticket);
    EXPECT_NE(mary->WaitFor(MenuPrompt).find("You matched 0 digits."), std::string::npos);
    EXPECT_EQ(dir.Read("SABR.POT"), " 1.0010000000E+04\r\n");

    // Anne's play goes to the pot as Mary left it, not as Anne saw it.
    anne->Type("y" + ticket);
    EXPECT_NE(anne->WaitFor(MenuPrompt).find("You matched 0 digits."), std::string::npos);
    EXPECT_EQ(dir.Read("SABR.POT"), " 1.0020000000E+04\r\n");
    EXPECT_EQ(QuitFromMenu(*anne), 0);
    EXPECT_EQ(QuitFromMenu(*mary), 0);
    EXPECT_EQ(RecordOf(dir, 0).GoldOnBoard, 498.0);
    EXPECT_EQ(RecordOf(dir, 1).GoldOnBoard, 498.0);
}

// Mary attacks Anne while Anne, who has sailed a square since her record was
// last saved, waits at her menu. The battle stands on Anne's record through
// her own saves, her move on top of it, and her next menu tells her of it.
TEST(ManyCallers, ABattleAgainstAPlayerAtHisMenuSurvivesHisSavesAndIsToldAtHisNextMenu)
{
    struct Case {
        const char* Name;
        std::function<bool(const BattleRolls&)> Wanted;
    };
    const Case cases[] = {
        {"Mary wins", [](const BattleRolls& r) { return r.Won && r.CrewLost > 0 && r.GunsLost > 1; }},
        {"Mary loses", [](const BattleRolls& r) { return !r.Won && r.CrewLost > 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Player anne = Anne;
        anne.Inactive = 3;
        Player mary = Mary;
        mary.Crew = 8;
        mary.GoldOnBoard = 1200.0;
        const FrozenTime clock = ClockWhere([&](Generator g) {
            PlaceDutchman(g, mary.XPlane, mary.YPlane);
            return c.Wanted(RollBattle(g, mary, anne));
        });
        Generator g = clock.Seeded();
        PlaceDutchman(g, mary.XPlane, mary.YPlane);
        const BattleRolls rolls = RollBattle(g, mary, anne);

        GameDirectory dir;
        WriteWorld(dir, World{.Players = {anne, mary}});
        auto anneCall = OnLineToMenu(dir, anne, 1);
        anneCall->Type("n"); // to 6,5 with a turn spent, in memory only
        anneCall->WaitFor(MenuPrompt);

        auto maryCall = OnLineToMenu(dir, mary, 2, clock.FakeTime());
        maryCall->Type("a");
        maryCall->WaitFor("Attack Anne? (y/N) ");
        maryCall->Type("y");
        EXPECT_NE(maryCall->WaitFor(MenuPrompt).find(rolls.Won ? "     We won!" : "     They won!"),
                  std::string::npos);

        // The battle as Mary's line wrote it: from the record on the file.
        Player fought = anne;
        const int rewards = 500 * (rolls.CrewLost + rolls.GunsLost);
        Screen notice(true, 14);
        if (rolls.Won) {
            fought.Crew -= rolls.CrewLost;
            fought.Guns -= rolls.GunsLost;
            fought.Afloat = false;
            fought.TurnsLeft = 0;
            fought.GoldOnBoard = 0.0;
            notice.Print("     Mary sank you! You lost $500.00, " + std::to_string(rolls.CrewLost) + " crew, " +
                             std::to_string(rolls.GunsLost) + " guns.",
                         12);
        } else {
            fought.GoldOnBoard += 1200.0 + rewards;
            notice.Print("     Mary attacked you and lost! You won $" + std::to_string(1200 + rewards) + ".00.", 14);
        }
        notice.NewLine();
        ExpectSameRecord(RecordOf(dir, 0), fought);

        // Anne's next menu: the notice, then her ship as the battle left it.
        anneCall->Type("?");
        const std::string menu = anneCall->WaitFor(MenuPrompt);
        Screen answer(true);
        answer.Echo('?').PrintLine("Q: What IS a Sabrewake?", 14);
        answer.PrintLine("A: The white scar a fast ship cuts across the sea!", 14).NewLine();
        EXPECT_EQ(menu.substr(0, answer.Bytes().size() + notice.Bytes().size()),
                  answer.Bytes() + notice.Bytes());
        EXPECT_NE(menu.find(rolls.Won ? "Debris from The Revenge and Anne on a raft." : "Anne Commanding The Revenge"),
                  std::string::npos);

        // Her save keeps the battle and adds her own move to it.
        Player kept = fought;
        kept.XPlane = 6;
        kept.TurnsLeft = std::max(fought.TurnsLeft - 1, 0);
        kept.Inactive = 0;
        EXPECT_EQ(QuitFromMenu(*anneCall), 0);
        ExpectSameRecord(RecordOf(dir, 0), kept);
        EXPECT_EQ(QuitFromMenu(*maryCall), 0);
        ExpectSameRecord(RecordOf(dir, 0), kept);
        EXPECT_EQ(RecordOf(dir, 1).GoldOnBoard, rolls.Won ? 1200.0 + 500.0 + rewards : 0.0);
        // The notice was for that call only.
        auto later = OnLineToMenu(dir, anne, 1);
        later->Type("?");
        later->WaitFor(MenuPrompt);
        EXPECT_EQ(later->Caller().find(" sank you!"), std::string::npos);
        EXPECT_EQ(later->Caller().find(" attacked you "), std::string::npos);
        EXPECT_EQ(QuitFromMenu(*later), 0);
    }
}

const std::string CastOff = "You have come aboard on another line, mate. This one casts off!";
const std::string TakenOverReport =
    "Halt code = 1\nTaken over by a newer call of the same player; its moves saved for it\n";

// The telescope, which spends a turn and saves the record, back to the menu.
void LookThroughTheTelescope(Call& call)
{
    call.Type("t");
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    call.WaitFor("Press <RETURN> to continue...");
    call.Type("\r");
    call.WaitFor(MenuPrompt);
}

// Where the older copy of Anne's call waits, with a move sailed and not yet
// saved, when she calls again.
struct WaitingCopy {
    const char* Name;
    Line How;
    std::string Keys;   // after the move
    std::string Prompt; // what it waits at then
};

class TakeOver : public testing::TestWithParam<WaitingCopy> {};

// Anne calls again while an older copy of her first call still runs (a
// copy the BBS failed to stop, or Anne on another line). Her new call asks
// the older copy to end: it finds itself taken over, saves her move and
// ends, and the new call starts from the record with that move on it, so
// that the turn it spent is not given back.
TEST_P(TakeOver, TheOlderCopySavesItsMovesAndTheNewerCallGoesOnFromThem)
{
    const WaitingCopy& c = GetParam();
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}});
    auto older = OnLineToMenu(dir, Anne, 1, FrozenClock, c.How);
    older->Type("n"); // to 6,5 with a turn spent, in memory only
    older->WaitFor(MenuPrompt);
    if (!c.Keys.empty()) {
        older->Type(c.Keys);
        older->WaitFor(c.Prompt);
    }
    Player onFile = Anne;
    onFile.Inactive = 0;
    ExpectSameRecord(RecordOf(dir, 0), onFile);

    auto newer = OnLineToMenu(dir, Anne, 2);
    // The older copy ended before the newer call read the record.
    older->WaitFor(CastOff, 1s);
    EXPECT_EQ(older->Wait(), 1);
    EXPECT_NE(older->Local().find(TakenOverReport), std::string::npos) << older->Local();
    EXPECT_NE(newer->Caller().find(Sgr(10) + "14 turns remaining."), std::string::npos) << newer->Caller();
    EXPECT_NE(newer->Caller().find(Sgr(11) + "     Location:6,5\r\n"), std::string::npos);
    Player moved = onFile;
    moved.XPlane = 6;
    moved.TurnsLeft = 14;
    ExpectSameRecord(RecordOf(dir, 0), moved);

    LookThroughTheTelescope(*newer);
    EXPECT_EQ(QuitFromMenu(*newer), 0);
    moved.TurnsLeft = 13;
    ExpectSameRecord(RecordOf(dir, 0), moved);
}

INSTANTIATE_TEST_SUITE_P(ManyCallers, TakeOver,
                         testing::Values(WaitingCopy{"AtItsMenu", Line::Device, "", ""},
                                         WaitingCopy{"AtATradesPrompt", Line::Device, "gs",
                                                     "How many do you wish to sell? "},
                                         WaitingCopy{"InALocalCall", Line::Local, "", ""}),
                         [](const testing::TestParamInfo<WaitingCopy>& info) { return info.param.Name; });

// How an older copy of Anne's call comes late to save its move: the newer
// call cannot ask it (it runs under another account, as the door of
// another BBS account sharing the game directory, or on another host), so
// that it looks at its next key or minute; or it is asked but does not
// answer in time (stopped here, as one stuck).
enum class LateBy { NextKey, NextMinute, Stopped };

struct LateCopy {
    const char* Name;
    LateBy Late;
};

class TakeOverOfALateCopy : public testing::TestWithParam<LateCopy> {};

// The newer call starts from the saved record and plays on. When the older
// copy finds itself taken over, it saves its move as another line's change
// and ends, and the newer call takes the move up at its next menu: neither
// call's turn is given back.
TEST_P(TakeOverOfALateCopy, SavesItsMovesWhenItLooksAndTheNewerCallTakesThemUp)
{
    const LateBy late = GetParam().Late;
    const bool twoAccounts = late != LateBy::Stopped;
    if (twoAccounts && geteuid() != 0)
        GTEST_SKIP() << "needs root, to run the calls under two other accounts";
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}});
    // Under two accounts: both may write every file, and a file made new.
    GameDirectory programs;
    CallOptions olderOptions;
    CallOptions newerOptions;
    mode_t mask = umask(0);
    umask(mask);
    if (twoAccounts) {
        const std::string program = programs.PathOf("sabrewake");
        std::filesystem::copy_file(SabrewakePath(), program);
        chmod(programs.Path().c_str(), 0755);
        chmod(program.c_str(), 0755);
        chmod(dir.Path().c_str(), 0777);
        for (const std::string& name : dir.Files())
            chmod(dir.PathOf(name).c_str(), 0666);
        umask(0);
        olderOptions = {.Program = program, .Account = 65532};
        newerOptions = {.Program = program, .Account = 65533};
    }
    // A minute every three seconds: the takeover comes long before the five
    // idle minutes that would end the call.
    const std::string olderClock = late == LateBy::NextMinute ? "@2026-07-04 09:05:00 x20" : FrozenClock;

    auto older = OnLineToMenu(dir, Anne, 1, olderClock, Line::Socket, olderOptions);
    older->Type("n");
    older->WaitFor(MenuPrompt);
    if (late == LateBy::Stopped)
        older->Signal(SIGSTOP);
    auto newer = OnLineToMenu(dir, Anne, 2, FrozenClock, Line::Socket, newerOptions);
    EXPECT_NE(newer->Caller().find(Sgr(10) + "15 turns remaining."), std::string::npos);
    LookThroughTheTelescope(*newer); // saved: 14 turns, still at 5,5
    // (The minute may come before the telescope or after it.)
    if (late != LateBy::NextMinute) {
        EXPECT_EQ(RecordOf(dir, 0).TurnsLeft, 14);
    }

    if (late == LateBy::Stopped)
        older->Signal(SIGCONT);
    if (late == LateBy::NextKey)
        older->Type("?");
    // Noticed before the key is taken, so the key has no echo.
    EXPECT_EQ(older->WaitFor(CastOff, 30s), "\r\n" + Sgr(14) + CastOff);
    EXPECT_EQ(older->Wait(), 1);
    EXPECT_NE(older->Local().find(TakenOverReport), std::string::npos) << older->Local();
    Player both = Anne;
    both.Inactive = 0;
    both.XPlane = 6;
    both.TurnsLeft = 13;
    ExpectSameRecord(RecordOf(dir, 0), both);

    newer->Type("?");
    const std::string menu = newer->WaitFor(MenuPrompt);
    EXPECT_NE(menu.find(Sgr(10) + "13 turns remaining."), std::string::npos) << menu;
    EXPECT_NE(menu.find(Sgr(11) + "     Location:6,5\r\n"), std::string::npos) << menu;
    EXPECT_EQ(QuitFromMenu(*newer), 0);
    umask(mask);
    ExpectSameRecord(RecordOf(dir, 0), both);
}

INSTANTIATE_TEST_SUITE_P(ManyCallers, TakeOverOfALateCopy,
                         testing::Values(LateCopy{"NotAskedAtItsNextKey", LateBy::NextKey},
                                         LateCopy{"NotAskedAtItsNextMinute", LateBy::NextMinute},
                                         LateCopy{"AskedButStopped", LateBy::Stopped}),
                         [](const testing::TestParamInfo<LateCopy>& info) { return info.param.Name; });

TEST(ManyCallers, TwoNewPlayersPickingOneAliasAtOnceTheSecondIsRefused)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Mary}});
    const Player jane{.RealName = "Jane Doe"};
    const Player kate{.RealName = "Kate Hawk"};
    auto first = CallOnLine(dir, jane, 1);
    auto second = CallOnLine(dir, kate, 2);
    for (Call* call : {first.get(), second.get()}) {
        call->WaitFor(TitlePrompt);
        call->Type("\r");
        call->WaitFor(AliasPrompt);
        call->Type("calico\r");
        call->WaitFor(ShipPrompt);
    }
    first->Type("swift\r");
    FinishCall(*first, false);
    EXPECT_EQ(first->Wait(), 0);

    // Refused at the end as it would have been at the alias prompt, and
    // asked again from there.
    second->Type("gull\r");
    EXPECT_EQ(second->WaitFor(AliasPrompt),
              "GULL\r\n\r\nHey! That name has already been taken, mate!\r\n\r\n" + AliasPrompt);
    second->Type("kate\r");
    EXPECT_EQ(second->WaitFor(ShipPrompt),
              "KATE\r\n\r\n\r\nThey also gave colorful names to their ships.\r\n" + ShipPrompt);
    second->Type("gull\r");
    FinishCall(*second, false);
    EXPECT_EQ(second->Wait(), 0);

    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 3u);
    using Names = std::tuple<std::string, std::string, std::string>;
    EXPECT_EQ(Names(players[1].RealName, players[1].Alias, players[1].ShipName), Names(jane.RealName, "Calico", "Swift"));
    EXPECT_EQ(Names(players[2].RealName, players[2].Alias, players[2].ShipName), Names(kate.RealName, "Kate", "Gull"));
    const std::string log = dir.Read("sabr.log");
    EXPECT_NE(log.find("NEW PLAYER => Calico of The Swift\r\n"), std::string::npos);
    EXPECT_NE(log.find("NEW PLAYER => Kate of The Gull\r\n"), std::string::npos);
}

TEST(ManyCallers, TwoIdentityChangesToOneAliasAtOnceTheSecondIsRefused)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}});
    auto anne = OnLineToMenu(dir, Anne, 1);
    auto mary = OnLineToMenu(dir, Mary, 2);
    for (Call* call : {anne.get(), mary.get()}) {
        call->Type("iajolly roger\r");
        call->WaitFor("COMMAND:");
        call->WaitFor("COMMAND:");
        call->Type("r");
        call->WaitFor("Save new info? <y/N>:");
    }
    anne->Type("y");
    anne->WaitFor(MenuPrompt);
    mary->Type("y");
    const std::string refusal = "Y\r\n\r\n" + Sgr(11) + "Sorry, that name has already been taken.\r\n";
    EXPECT_EQ(mary->WaitFor(MenuPrompt).substr(0, refusal.size()), refusal);
    // The change did not happen: Mary may try again.
    mary->Type("i");
    EXPECT_EQ(mary->WaitFor("COMMAND:").find("once per game"), std::string::npos);
    mary->Type("r");
    mary->WaitFor("Save new info? <y/N>:");
    mary->Type("n");
    mary->WaitFor(MenuPrompt);
    EXPECT_EQ(QuitFromMenu(*anne), 0);
    EXPECT_EQ(QuitFromMenu(*mary), 0);
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    EXPECT_EQ(players[0].Alias, "Jolly Roger");
    EXPECT_EQ(players[1].Alias, "Mary");
    const std::string log = dir.Read("sabr.log");
    EXPECT_NE(log.find("09:05 - Anne changed his alias to Jolly Roger\r\n"), std::string::npos);
    EXPECT_EQ(log.find("Mary changed"), std::string::npos);
}

TEST(ManyCallers, TheFirstCallsOfADayStartedTogetherMaintainItOnce)
{
    GameDirectory dir;
    Player stayedAway{.RealName = "Long Ben", .Alias = "Ben", .ShipName = "Fancy", .Afloat = false,
                      .Inactive = 2, .TurnsLeft = 0};
    WriteWorld(dir, World{.Players = {Anne, Mary, stayedAway}});
    dir.Write("SABR.DAY", "2026\r\n7\r\n3\r\n5\r\n13\r\n13\r\n");
    auto anne = CallOnLine(dir, Anne, 1);
    auto mary = CallOnLine(dir, Mary, 2);
    anne->WaitFor(TitlePrompt);
    mary->WaitFor(TitlePrompt);
    anne->Type("\r");
    mary->Type("\r");
    DeclineLotteryToMenu(*anne);
    DeclineLotteryToMenu(*mary);
    const auto repairs = [](const Call& call) {
        return call.Caller().find("Repairing ships.") != std::string::npos ? 1 : 0;
    };
    EXPECT_EQ(repairs(*anne) + repairs(*mary), 1);
    EXPECT_EQ(QuitFromMenu(*anne), 0);
    EXPECT_EQ(QuitFromMenu(*mary), 0);
    const std::string log = dir.Read("sabr.log");
    const std::string header = "**** Log entries for 07/04/2026 ****";
    EXPECT_NE(log.find(header), std::string::npos);
    EXPECT_EQ(log.find(header), log.rfind(header));
    const Player ben = RecordOf(dir, 2);
    EXPECT_EQ(std::tie(ben.Inactive, ben.TurnsLeft, ben.Afloat), std::make_tuple(3, 15, true));
    EXPECT_EQ(dir.Read("SABR.DAY").substr(0, 12), "2026\r\n7\r\n4\r\n");
}

// Anne is asked whether to attack the treasure ship when Mary, on another
// line, takes it: Anne finds it gone, her menu shows its debris, and her
// save at the end does not set it afloat again.
TEST(ManyCallers, ATreasureShipTakenOnAnotherLineStaysTaken)
{
    Ships ships{};
    ships[0] = Ship{5, 5, false, 7};
    const FrozenTime clock = ClockWhere([&](Generator g) {
        PlaceDutchman(g, Mary.XPlane, Mary.YPlane);
        return g.Random(99) + 1 > 33;
    });
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}, .TreasureShips = ships});
    auto anne = OnLineToMenu(dir, Anne, 1);
    anne->Type("a");
    anne->WaitFor("Attack treasure ship bearing $7000? (Y/N):");

    auto mary = OnLineToMenu(dir, Mary, 2, clock.FakeTime());
    mary->Type("a");
    mary->WaitFor("(Y/N):");
    mary->Type("y");
    EXPECT_NE(mary->WaitFor("Attack Anne? (y/N) ").find("You sank them and got $7000 in booty!"), std::string::npos);
    mary->Type("n");
    mary->WaitFor(MenuPrompt);

    anne->Type("y");
    EXPECT_EQ(anne->WaitFor("Attack Mary? (y/N) "),
              "Y\r\nAttacking ship.\r\n     Too late, mate! She's gone.\r\n" + Sgr(11) + "     Attack Mary? (y/N) ");
    anne->Type("n");
    anne->WaitFor(MenuPrompt);
    anne->Type("?");
    EXPECT_NE(anne->WaitFor(MenuPrompt).find("     Debris from a sunken treasure ship"), std::string::npos);

    EXPECT_EQ(QuitFromMenu(*mary), 0);
    EXPECT_EQ(QuitFromMenu(*anne), 0);
    ships[0] = Ship{5, 5, true, 0};
    EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(ships));
    EXPECT_EQ(RecordOf(dir, 0).GoldOnBoard, 500.0);
    EXPECT_EQ(RecordOf(dir, 1).GoldOnBoard, 7500.0);
}

// A frozen clock on which a call's pauses last twice as long: room for
// another line's battle inside a pause of the game.
const std::string SlowPauses = std::string(FrozenClock) + " x0.5";

// The clock of Mary's call on which her attack on Anne sinks Anne with
// crew and guns lost, and the rolls of that battle.
struct MaryWins {
    FrozenTime Clock;
    BattleRolls Rolls;
};

MaryWins MaryWinsAgainst(const Player& anne)
{
    const auto rolls = [&](Generator g) {
        PlaceDutchman(g, Mary.XPlane, Mary.YPlane);
        return RollBattle(g, Mary, anne);
    };
    const FrozenTime clock = ClockWhere([&](Generator g) {
        const BattleRolls r = rolls(g);
        return r.Won && r.CrewLost > 0 && r.GunsLost > 1;
    });
    return {clock, rolls(clock.Seeded())};
}

// Anne's record once Mary has sunk her with the rolls given, and the line
// of her next menu that tells her so.
Player SunkByMary(Player anne, const BattleRolls& rolls)
{
    anne.Crew -= rolls.CrewLost;
    anne.Guns -= rolls.GunsLost;
    anne.Afloat = false;
    anne.TurnsLeft = 0;
    anne.GoldOnBoard = 0.0;
    return anne;
}

std::string SunkNotice(const std::string& lost, const BattleRolls& rolls)
{
    return Sgr(12) + "     Mary sank you! You lost $" + lost + ", " + std::to_string(rolls.CrewLost) + " crew, " +
           std::to_string(rolls.GunsLost) + " guns.\r\n";
}

// Mary's call at the menu, through the treasure ship if there is one, to
// her offer to attack Anne.
std::unique_ptr<Call> MaryReadyToAttackAnne(const GameDirectory& dir, const FrozenTime& clock, bool treasureShip)
{
    auto mary = OnLineToMenu(dir, Mary, 2, clock.FakeTime());
    mary->Type("a");
    if (treasureShip) {
        mary->WaitFor("(Y/N):");
        mary->Type("n");
    }
    mary->WaitFor("Attack Anne? (y/N) ");
    return mary;
}

void MarySinksAnne(Call& mary)
{
    mary.Type("y");
    EXPECT_NE(mary.WaitFor(MenuPrompt).find("     We won!"), std::string::npos);
}

// Mary sinks Anne on another line while Anne is asked whether to attack
// the treasure ship, or in the pause after her Y. Anne's attack is decided
// on her record as Mary left it: she is told that she is sunk, the ship
// stays afloat, and no loss of hers is reckoned on the gold Mary took.
TEST(ManyCallers, ACaptainSunkOnAnotherLineBeforeHisTreasureShipBattleIsToldSo)
{
    for (const bool inThePause : {false, true}) {
        SCOPED_TRACE(inThePause ? "in the pause" : "while she is asked");
        Ships ships{};
        ships[0] = Ship{5, 5, false, 7};
        const MaryWins battle = MaryWinsAgainst(Anne);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Anne, Mary}, .TreasureShips = ships});
        auto anne = OnLineToMenu(dir, Anne, 1, SlowPauses);
        anne->Type("a");
        anne->WaitFor("Attack treasure ship bearing $7000? (Y/N):");
        auto mary = MaryReadyToAttackAnne(dir, battle.Clock, true);

        std::string seen;
        if (inThePause) {
            anne->Type("y");
            seen = anne->WaitFor("Attacking ship.\r\n");
            MarySinksAnne(*mary);
        } else {
            MarySinksAnne(*mary);
            anne->Type("y");
        }
        seen += anne->WaitFor(MenuPrompt);
        const std::string told = "Y\r\nAttacking ship.\r\n" + Sgr(11) + "     You're sunk...you can't attack.\r\n" +
                                 "\r\n" + SunkNotice("500.00", battle.Rolls);
        EXPECT_EQ(seen.substr(0, told.size()), told);

        EXPECT_EQ(QuitFromMenu(*anne), 0);
        EXPECT_EQ(QuitFromMenu(*mary), 0);
        Player sunk = SunkByMary(Anne, battle.Rolls);
        ExpectSameRecord(RecordOf(dir, 0), sunk);
        EXPECT_EQ(RecordOf(dir, 1).GoldOnBoard, 1000.0 + 500.0 * (battle.Rolls.CrewLost + battle.Rolls.GunsLost));
        EXPECT_EQ(dir.Read("sabrship.dat"), ShipFile(ships));
    }
}

// Mary sinks Anne on another line while Anne is asked whether to play the
// lottery, or during the draw. The ticket is paid from the gold as it is
// when she answers, and written at once: she cannot pay with the gold Mary
// took, and Mary takes the hold less the ticket.
TEST(ManyCallers, ALotteryTicketIsPaidFromTheGoldLeftByAnotherLine)
{
    const auto [draw, ticket] = DrawOfFrozenClock();

    for (const bool inTheDraw : {false, true}) {
        SCOPED_TRACE(inTheDraw ? "during the draw" : "while she is asked");
        const MaryWins battle = MaryWinsAgainst(Anne);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {Anne, Mary}});
        dir.Write("SABR.POT", "10000\r\n");
        auto anne = CallOnLine(dir, Anne, 1, SlowPauses);
        anne->WaitFor(TitlePrompt);
        anne->Type("\r");
        anne->WaitFor(LotteryQuestion);
        auto mary = MaryReadyToAttackAnne(dir, battle.Clock, false);

        std::string told;
        if (inTheDraw) {
            anne->Type("y" + ticket);
            anne->WaitFor("Davy picked:");
            MarySinksAnne(*mary);
            told = Sgr(14) + draw + "\r\n\r\n" + Sgr(11) + "You matched 0 digits.\r\n";
        } else {
            MarySinksAnne(*mary);
            anne->Type("y");
            told = Sgr(14) + "Y\r\n     Insufficient funds on board.\r\n\r\n" + SunkNotice("500.00", battle.Rolls);
        }
        const std::string seen = anne->WaitFor(MenuPrompt);
        EXPECT_EQ(seen.substr(0, told.size()), told);
        if (inTheDraw) {
            EXPECT_NE(seen.find(SunkNotice("498.00", battle.Rolls)), std::string::npos) << seen;
        }

        EXPECT_EQ(QuitFromMenu(*anne), 0);
        EXPECT_EQ(QuitFromMenu(*mary), 0);
        ExpectSameRecord(RecordOf(dir, 0), SunkByMary(Anne, battle.Rolls));
        const double taken = inTheDraw ? 498.0 : 500.0;
        EXPECT_EQ(RecordOf(dir, 1).GoldOnBoard,
                  500.0 + taken + 500.0 * (battle.Rolls.CrewLost + battle.Rolls.GunsLost));
        EXPECT_EQ(dir.Read("SABR.POT"), inTheDraw ? " 1.0010000000E+04\r\n" : "10000\r\n");
    }
}

// Mary sinks Anne on another line while Anne is asked how much to trade or
// to bury: the answer is weighed against what Mary left her, and refused
// as more than she has, so that she neither spends the gold Mary took nor
// sells the guns Mary threw overboard.
TEST(ManyCallers, ATradeAnsweredAfterAnotherLinesBattleStandsOnWhatThatLeft)
{
    struct Case {
        const char* Name;
        std::string Keys, Prompt, Answer, Refusal;
    };
    const Case cases[] = {
        {"guns bought", "gb", "How many would you like to buy? ", "2\r", "     Get real, man."},
        {"guns sold", "gs", "How many do you wish to sell? ", "5\r", ""},
        {"gold buried", "db", "amount you want to bury: $", "100\rl", "     You don't have that much!"},
    };
    Player rich = Anne;
    rich.GoldOnBoard = 5000.0;
    const MaryWins battle = MaryWinsAgainst(rich);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        GameDirectory dir;
        WriteWorld(dir, World{.Players = {rich, Mary}});
        auto anne = OnLineToMenu(dir, rich, 1);
        anne->Type(c.Keys);
        anne->WaitFor(c.Prompt);
        auto mary = MaryReadyToAttackAnne(dir, battle.Clock, false);
        MarySinksAnne(*mary);

        anne->Type(c.Answer);
        const std::string seen = anne->WaitFor(MenuPrompt);
        if (!c.Refusal.empty()) {
            EXPECT_NE(seen.find(c.Refusal + "\r\n"), std::string::npos) << seen;
        }
        EXPECT_NE(seen.find(SunkNotice("5000.00", battle.Rolls)), std::string::npos) << seen;
        EXPECT_EQ(QuitFromMenu(*anne), 0);
        EXPECT_EQ(QuitFromMenu(*mary), 0);
        ExpectSameRecord(RecordOf(dir, 0), SunkByMary(rich, battle.Rolls));
    }
}

// Anne sells a gun, which is written at once; Mary sinks her on another
// line while Anne is asked whether to save a new alias; Anne's No undoes
// her sale on the record as Mary left it: the gun is back, and its price
// leaves a hold that Mary emptied, which keeps nothing, not less.
TEST(ManyCallers, AnIdentityChangeUndoneAfterAnotherLinesBattleKeepsTheBattle)
{
    Player sold = Anne;
    sold.Guns = 4;
    sold.GoldOnBoard = 1500.0;
    const MaryWins battle = MaryWinsAgainst(sold);
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}});
    auto anne = OnLineToMenu(dir, Anne, 1);
    anne->Type("gs1\r");
    anne->WaitFor(MenuPrompt);
    ExpectSameRecord(RecordOf(dir, 0), sold);
    anne->Type("iajolly roger\rr");
    anne->WaitFor("Save new info? <y/N>:");
    auto mary = MaryReadyToAttackAnne(dir, battle.Clock, false);
    MarySinksAnne(*mary);

    anne->Type("n");
    EXPECT_NE(anne->WaitFor(MenuPrompt).find(SunkNotice("1500.00", battle.Rolls)), std::string::npos);
    Player undone = SunkByMary(Anne, battle.Rolls);
    ExpectSameRecord(RecordOf(dir, 0), undone);
    EXPECT_EQ(QuitFromMenu(*anne), 0);
    EXPECT_EQ(QuitFromMenu(*mary), 0);
    ExpectSameRecord(RecordOf(dir, 0), undone);
    EXPECT_EQ(RecordOf(dir, 1).GoldOnBoard, 500.0 + 1500.0 + 500.0 * (battle.Rolls.CrewLost + battle.Rolls.GunsLost));
}

// sabrout removes nobody while a call is in progress, and says so; the
// call's save and a later removal both stand.
TEST(ManyCallers, SabroutRemovesNobodyWhileACallIsInProgress)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Mary, Anne}});
    auto anne = OnLineToMenu(dir, Anne, 1);
    anne->Type("gs1\r");
    anne->WaitFor(MenuPrompt);

    Call refused(dir, {.How = Line::Local, .Program = SabroutPath()});
    refused.Type("mary read\n");
    EXPECT_EQ(refused.Wait(), 32);
    EXPECT_NE(refused.Local().find("record:\n     A game is in progress in this directory; no one was removed.\n"
                                   "     Run SABROUT again when no call is in progress.\n"),
              std::string::npos);
    EXPECT_EQ(ReadUserFile(dir.Read("SABR.usr")).size(), 2u);
    // The list needs no removal lock.
    Call list(dir, {.How = Line::Local, .Program = SabroutPath()});
    list.Type("\n");
    EXPECT_EQ(list.Wait(), 0);
    EXPECT_NE(list.Local().find("1.     Anne Bonny (Anne)\n"), std::string::npos);

    EXPECT_EQ(QuitFromMenu(*anne), 0);
    Call removal(dir, {.How = Line::Local, .Program = SabroutPath()});
    removal.Type("mary read\nq");
    EXPECT_EQ(removal.Wait(), 0);
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].Alias, "Anne");
    EXPECT_EQ(std::tie(players[0].Guns, players[0].GoldOnBoard), std::make_tuple(4, 1500.0));
}

} // namespace
} // namespace e2e
