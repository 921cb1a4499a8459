// The scripted whole call, and a battle between two copies, killed just
// before each of their file operations in turn (SABREWAKE_FAULT=N:KILL, as a
// crash would end them), then the next call played: every step that changes
// several files must be found wholly done or wholly undone (the day
// maintained once with one log header, the pot grown by every ticket paid,
// both sides of a battle and the victim's notice together, a new player or
// a new alias together with its log line), and nothing that the killed
// call's screen showed as done may be missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>

#include "tests/faults/whole_call.h"

namespace {

using namespace kit;
using namespace faults;

// The bytes of a file version as FilesOf gives it, without the mode.
std::string BytesOf(const std::map<std::string, std::string>& files, const std::string& name)
{
    const auto file = files.find(name);
    return file == files.end() ? std::string() : file->second.substr(5);
}

std::optional<Player> Named(const std::vector<Player>& players, const std::string& realName)
{
    for (const Player& player : players)
        if (player.RealName == realName)
            return player;
    return std::nullopt;
}

// What a step changes of a record: its gold, crew, guns, afloat and names.
auto Fields(const Player& p)
{
    return std::tie(p.Alias, p.ShipName, p.GoldOnBoard, p.GoldBuried, p.Crew, p.Guns, p.Afloat);
}

bool SameFields(const Player& a, const Player& b) { return Fields(a) == Fields(b); }

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The alias of the last attacker whose notice waits in the slot's record of
// sabrcall.dat; empty when none does.
std::string NoticeFor(const std::map<std::string, std::string>& files, size_t slot)
{
    constexpr size_t CallRecordSize = 101;
    const std::string calls = BytesOf(files, "sabrcall.dat");
    if (calls.size() < (slot + 1) * CallRecordSize)
        return "";
    const std::string record = calls.substr(slot * CallRecordSize, CallRecordSize);
    const size_t count = static_cast<uint8_t>(record[4]);
    if (count == 0 || count > 3)
        return "";
    const std::string notice = record.substr(5 + (count - 1) * 32, 32);
    return notice.substr(1, std::min<size_t>(static_cast<uint8_t>(notice[0]), 20));
}

double PotOf(const std::map<std::string, std::string>& files) { return std::stod(BytesOf(files, "SABR.POT")); }

// One player's record in each version of the user file the clean run gave,
// one entry for each change.
std::vector<Player> HistoryOf(const FaultTrace::Run& trace, const std::string& realName)
{
    std::vector<Player> history;
    for (const std::string& version : trace.History.at("SABR.usr")) {
        const std::optional<Player> player = Named(ReadUserFile(version.substr(5)), realName);
        if (player && (history.empty() || !SameFields(history.back(), *player)))
            history.push_back(*player);
    }
    return history;
}

// The places in a player's history that hold the record.
std::vector<size_t> PlacesOf(const std::vector<Player>& history, const Player& record)
{
    std::vector<size_t> places;
    for (size_t i = 0; i < history.size(); ++i)
        if (SameFields(history[i], record))
            places.push_back(i);
    return places;
}

// ---- The whole call ----------------------------------------------------------------

const std::string NewPlayer = "John Smith"; // the drop file's caller
const std::string Victim = "Anne Bonny";

// What the clean run of the whole call tells of its steps: the new player's
// records in order, where in them the ticket and the battle come, and the
// victim's record before and after the battle.
struct WholeCallSteps {
    std::vector<Player> Caller;
    size_t Ticket = 0; // the first record with the ticket paid
    size_t Battle = 0; // the first record with the battle fought
    Player VictimBefore;
    Player VictimAfter;
    long Operations = 0;
};

WholeCallSteps StepsOf(const CleanRun& clean)
{
    WholeCallSteps steps;
    steps.Operations = static_cast<long>(clean.Trace.Operations.size());
    steps.Caller = HistoryOf(clean.Trace, NewPlayer);
    for (size_t i = 1; i < steps.Caller.size(); ++i) {
        if (steps.Caller[i].GoldOnBoard == steps.Caller[i - 1].GoldOnBoard - 2.0) {
            steps.Ticket = i;
            break;
        }
    }
    // The battle: the victim's third record (after the month's reset), and
    // the first record of the caller's that comes after it.
    const std::vector<Player> victim = HistoryOf(clean.Trace, Victim);
    if (victim.size() < 3)
        return steps;
    steps.VictimBefore = victim[1];
    steps.VictimAfter = victim[2];
    const std::vector<std::string>& versions = clean.Trace.History.at("SABR.usr");
    std::optional<Player> callerBefore;
    for (size_t v = 1; v < versions.size(); ++v) {
        const std::vector<Player> players = ReadUserFile(versions[v].substr(5));
        const std::optional<Player> robbed = Named(players, Victim);
        if (!callerBefore && robbed && SameFields(*robbed, steps.VictimAfter))
            callerBefore = Named(ReadUserFile(versions[v - 1].substr(5)), NewPlayer);
        const std::optional<Player> caller = Named(players, NewPlayer);
        if (callerBefore && caller && !SameFields(*caller, *callerBefore)) {
            steps.Battle = PlacesOf(steps.Caller, *caller).front();
            break;
        }
    }
    return steps;
}

// The broken steps of one run: the files after the killed call and the next
// one, and what the screens of both showed.
std::vector<std::string> BrokenSteps(const WholeCallSteps& steps, const std::string& killedScreen,
                                     const std::map<std::string, std::string>& files)
{
    std::vector<std::string> broken;
    const std::vector<Player> players = ReadUserFile(BytesOf(files, "SABR.usr"));
    const std::string log = BytesOf(files, "sabr.log");

    // The day: maintained once, whoever did it.
    const std::optional<Player> victim = Named(players, Victim);
    if (BytesOf(files, "SABR.DAY").rfind("2026\r\n7\r\n1\r\n", 0) != 0)
        broken.push_back("SABR.DAY is not today's");
    if (Count(log, "**** Log entries for 07/01/2026 ****") != 1)
        broken.push_back("the day's log header is there " + std::to_string(Count(log, "**** Log entries for 07/01")) +
                         " times");
    if (!victim || victim->Inactive != 1)
        broken.push_back("the day's maintenance did not run exactly once for Red Anne (inactive " +
                         std::to_string(victim ? victim->Inactive : -1) + ")");

    const std::optional<Player> caller = Named(players, NewPlayer);
    const bool enrolled = caller.has_value();
    if (enrolled != (log.find("NEW PLAYER => Sea Dog of The Black Pearl") != std::string::npos))
        broken.push_back(enrolled ? "a new player without his log line" : "a new player's log line without him");
    if (killedScreen.find(LotteryQuestion) != std::string::npos && !enrolled)
        broken.push_back("the enrolment the screen went past is missing");

    // Where the caller's record stands in the clean run's steps; a record that
    // two steps left alike may stand at either.
    // A caller not enrolled has played no step.
    std::vector<size_t> places = enrolled ? PlacesOf(steps.Caller, *caller) : std::vector<size_t>{0};
    if (enrolled && places.empty()) {
        broken.push_back("the caller's record is none that the clean run gave it");
        return broken;
    }
    auto anyPlace = [&](auto holds) { return std::any_of(places.begin(), places.end(), holds); };

    // The lottery: the pot has every ticket paid.
    const double pot = PotOf(files);
    const bool potGrown = pot == 12350.0;
    if (pot != 12340.0 && !potGrown)
        broken.push_back("the pot is " + std::to_string(pot));
    if (!anyPlace([&](size_t at) { return (at >= steps.Ticket) == potGrown; }))
        broken.push_back(potGrown ? "the pot grew without the ticket paid" : "the ticket is paid and not in the pot");
    if (killedScreen.find("You matched ") != std::string::npos && !potGrown)
        broken.push_back("the lottery the screen showed played is missing");

    // The battle: the victim robbed, the attacker's record, the notice and the
    // log line together.
    const bool robbed = victim && SameFields(*victim, steps.VictimAfter);
    if (!victim || (!robbed && !SameFields(*victim, steps.VictimBefore)))
        broken.push_back("the victim's record is neither before nor after the battle");
    if (enrolled && !anyPlace([&](size_t at) { return (at >= steps.Battle) == robbed; }))
        broken.push_back(robbed ? "the victim is robbed and the attacker's side of the battle is missing"
                                : "the attacker's side of the battle is there and the victim's is not");
    const bool notice = NoticeFor(files, 0) == "Sea Dog";
    if (notice != robbed)
        broken.push_back(robbed ? "the victim is robbed and has no notice" : "a notice of a battle not fought");
    if (robbed != (log.find("Sea Dog attacked Red Anne") != std::string::npos))
        broken.push_back(robbed ? "a battle without its log line" : "a battle's log line without the battle");
    if ((killedScreen.find("     We won!") != std::string::npos ||
         killedScreen.find("     They won!") != std::string::npos) &&
        !robbed)
        broken.push_back("the battle the screen showed is missing");

    // The identity change: the new alias and its log line together.
    const bool renamed = enrolled && caller->Alias == "Old Salt";
    if (renamed != (log.find("changed his alias to Old Salt") != std::string::npos))
        broken.push_back(renamed ? "a new alias without its log line" : "the log tells of an alias not taken");
    return broken;
}

// The next call, Calico Jack's (the victim's own would drop the notices of
// battles fought while she was not in a call): to the menu and out.
std::string NextCall(const GameDirectory& dir)
{
    dir.Write("DORINFO1.DEF", DropFile({.FirstName = "Jack", .LastName = "Rackham"}));
    Call next(dir, CallOptions{.How = Line::Socket, .FakeTime = FirstOfJuly});
    next.WaitFor(TitlePrompt);
    next.Type("\r");
    FinishCall(next, false);
    EXPECT_EQ(next.Wait(), 0) << next.Caller();
    return next.Caller();
}

const CleanRun& CleanWholeCall()
{
    static const CleanRun clean = PlayClean(WholeCall());
    return clean;
}

constexpr int Shards = 8;

class KillingBeforeEachOperation : public testing::TestWithParam<int> {};

// Every operation of the shard in turn: the call killed just before it, then
// the victim's next call; counts the points at which a step is left half
// done.
TEST_P(KillingBeforeEachOperation, LeavesEveryStepWhollyDoneOrUndone)
{
    const CleanRun& clean = CleanWholeCall();
    ASSERT_EQ(clean.End.ExitCode, 0) << clean.End.Caller;
    const WholeCallSteps steps = StepsOf(clean);
    ASSERT_GT(steps.Ticket, 0u);
    ASSERT_GT(steps.Battle, steps.Ticket);
    int bad = 0;
    int points = 0;
    for (long number = 1 + GetParam(); number <= steps.Operations; number += Shards) {
        const FaultTrace::Operation& operation = clean.Trace.Operations[static_cast<size_t>(number - 1)];
        SCOPED_TRACE("killed before operation " + std::to_string(number) + " (" + operation.Name + " " +
                     operation.Subject + ")");
        GameDirectory dir;
        LayTheFirstOfJuly(dir);
        const Outcome killed = PlayIn(dir, WholeCall(), std::to_string(number) + ":KILL");
        EXPECT_EQ(killed.ExitCode, -1) << "the call was not killed";
        NextCall(dir);
        const std::vector<std::string> broken = BrokenSteps(steps, killed.Caller, FilesOf(dir));
        ++points;
        bad += !broken.empty();
        for (const std::string& step : broken)
            ADD_FAILURE() << step;
    }
    std::cout << "kill points " << points << ", left half done " << bad << std::endl;
}

INSTANTIATE_TEST_SUITE_P(WholeCall, KillingBeforeEachOperation, testing::Range(0, Shards), [](const auto& info) {
    return std::to_string(info.param + 1) + "of" + std::to_string(Shards);
});

// The checks find what they look for: the clean run's end passes, and a
// victim robbed with the attacker untouched does not.
TEST(KillSweepChecks, PassTheCleanEndAndFindAHalfBattle)
{
    const CleanRun& clean = CleanWholeCall();
    const WholeCallSteps steps = StepsOf(clean);
    GameDirectory dir;
    LayTheFirstOfJuly(dir);
    PlayIn(dir, WholeCall(), "", "", SabrewakePath());
    std::map<std::string, std::string> files = FilesOf(dir);
    NextCall(dir);
    EXPECT_EQ(BrokenSteps(steps, clean.End.Caller, FilesOf(dir)), std::vector<std::string>{});

    std::vector<Player> players = ReadUserFile(BytesOf(files, "SABR.usr"));
    for (Player& player : players)
        if (player.RealName == NewPlayer)
            player = steps.Caller[steps.Battle - 1];
    files["SABR.usr"] = "0660 " + UserFile(players);
    const std::vector<std::string> broken = BrokenSteps(steps, clean.End.Caller, files);
    EXPECT_NE(std::find(broken.begin(), broken.end(),
                        "the victim is robbed and the attacker's side of the battle is missing"),
              broken.end());
}

// The call killed with its first step's journal whole and none of its
// changes made (the new player's record and log line): the next call
// finishes the step, or, when a byte of the journal is wrong, drops it and
// the step stays undone.
TEST(KillSweepChecks, AJournalIsFinishedWhenWholeAndDroppedWhenNot)
{
    const CleanRun& clean = CleanWholeCall();
    const auto& operations = clean.Trace.Operations;
    // The journal's close follows its sync.
    size_t closed = 0;
    while (closed < operations.size() && !(operations[closed].Name == "fdatasync" &&
                                           operations[closed].Subject.find(JournalFileName) != std::string::npos))
        ++closed;
    ++closed;
    ASSERT_LT(closed + 1, operations.size());
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a byte of the journal wrong" : "the journal whole");
        GameDirectory dir;
        LayTheFirstOfJuly(dir);
        // Operation closed + 1 is the one after the journal's close.
        PlayIn(dir, WholeCall(), std::to_string(closed + 2) + ":KILL");
        ASSERT_TRUE(std::filesystem::exists(dir.PathOf(JournalFileName)));
        EXPECT_FALSE(Named(ReadUserFile(dir.Read("SABR.usr")), NewPlayer));
        if (damaged) {
            std::string journal = dir.Read(JournalFileName);
            journal[journal.size() / 2] ^= 1;
            dir.Write(JournalFileName, journal);
        }
        NextCall(dir);
        EXPECT_FALSE(std::filesystem::exists(dir.PathOf(JournalFileName)));
        const bool enrolled = Named(ReadUserFile(dir.Read("SABR.usr")), NewPlayer).has_value();
        EXPECT_EQ(enrolled, !damaged);
        EXPECT_EQ(dir.Read("sabr.log").find("NEW PLAYER => Sea Dog") != std::string::npos, !damaged);
    }
}

// ---- A battle between two copies ----------------------------------------------------

// Anne waits at her menu on line 1 while Mary, on line 2, attacks her; Mary's
// copy is the fault build.
const Player Anne{.RealName = "Anne Bonny", .Alias = "Anne", .ShipName = "Revenge", .XPlane = 5, .YPlane = 5};
const Player Mary{.RealName = "Mary Read", .Alias = "Mary", .ShipName = "Ranger", .XPlane = 5, .YPlane = 5};

// A call of the player on a line of his own (the drop file named on the
// command line), brought to the menu.
std::unique_ptr<Call> ToMenuOnLine(const GameDirectory& dir, const Player& player, int node)
{
    const std::string file = "node" + std::to_string(node) + ".def";
    const size_t blank = player.RealName.find(' ');
    dir.Write(file,
              DropFile({.FirstName = player.RealName.substr(0, blank), .LastName = player.RealName.substr(blank + 1)}));
    auto call = std::make_unique<Call>(dir, CallOptions{.FakeTime = FrozenClock, .Arguments = {dir.PathOf(file)}});
    call->WaitFor(TitlePrompt);
    call->Type("\r");
    if (call->WaitForAny({LotteryQuestion, MenuPrompt}) == 0) {
        call->Type("n");
        call->WaitFor(MenuPrompt);
    }
    return call;
}

// What one battle left: the two records, Anne's screen after it, Mary's
// screen, the log.
struct BattleEnd {
    Player Victim;
    Player Attacker;
    std::string VictimScreen;
    std::string AttackerScreen;
    std::string Log;
    int AttackerExit = 0;
};

// Anne at her menu, Mary's call with its keys typed ahead (the title, the
// lottery declined, the attack, out) and the fault; then Anne's next menu,
// her quitting, and Mary's next call.
BattleEnd FightBetweenTwoCopies(const std::string& fault, const std::string& tracePath = "")
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Anne, Mary}});
    auto anne = ToMenuOnLine(dir, Anne, 1);
    dir.Write("node2.def", DropFile({.FirstName = "Mary", .LastName = "Read"}));
    CallOptions options{.How = Line::Socket,
                        .FakeTime = FrozenClock,
                        .Arguments = {dir.PathOf("node2.def")},
                        .Program = SABREWAKE_FAULTS_PROGRAM};
    if (!fault.empty())
        options.Environment["SABREWAKE_FAULT"] = fault;
    if (!tracePath.empty())
        options.Environment["SABREWAKE_FAULT_TRACE"] = tracePath;
    BattleEnd end;
    {
        Call mary(dir, options);
        mary.Type("\rnayqn");
        end.AttackerExit = mary.Wait();
        end.AttackerScreen = mary.Caller();
    }
    const size_t mark = anne->Caller().size();
    anne->Type("?");
    anne->WaitFor(MenuPrompt);
    end.VictimScreen = anne->Caller().substr(mark);
    EXPECT_EQ(QuitFromMenu(*anne), 0);
    auto next = ToMenuOnLine(dir, Mary, 2);
    EXPECT_EQ(QuitFromMenu(*next), 0);
    const std::vector<Player> players = ReadUserFile(dir.Read("SABR.usr"));
    end.Victim = players.at(0);
    end.Attacker = players.at(1);
    end.Log = dir.Read("sabr.log");
    return end;
}

// The battle's halves that a run left together or apart.
std::vector<std::string> BrokenBattle(const BattleEnd& clean, const BattleEnd& run)
{
    std::vector<std::string> broken;
    const bool robbed = SameFields(run.Victim, clean.Victim);
    if (!robbed && !SameFields(run.Victim, Anne))
        broken.push_back("the victim's record is neither before nor after the battle");
    const bool attacked = SameFields(run.Attacker, clean.Attacker);
    if (!attacked && !SameFields(run.Attacker, Mary))
        broken.push_back("the attacker's record is neither before nor after the battle");
    if (robbed != attacked)
        broken.push_back(robbed ? "the victim is robbed and the attacker's side of the battle is missing"
                                : "the attacker's side of the battle is there and the victim's is not");
    const bool notice = run.VictimScreen.find("     Mary sank you!") != std::string::npos ||
                        run.VictimScreen.find("     Mary attacked you and lost!") != std::string::npos;
    if (notice != robbed)
        broken.push_back(robbed ? "the victim is robbed and her menu tells her nothing" : "a notice of no battle");
    if (robbed != (run.Log.find("Mary attacked Anne") != std::string::npos))
        broken.push_back(robbed ? "a battle without its log line" : "a battle's log line without the battle");
    if ((run.AttackerScreen.find("     We won!") != std::string::npos ||
         run.AttackerScreen.find("     They won!") != std::string::npos) &&
        !robbed)
        broken.push_back("the battle the attacker's screen showed is missing");
    return broken;
}

struct CleanBattle {
    BattleEnd End;
    std::vector<FaultTrace::Operation> Operations;
};

const CleanBattle& CleanBattleOfTwoCopies()
{
    static const CleanBattle clean = [] {
        GameDirectory traceDirectory;
        CleanBattle battle;
        battle.End = FightBetweenTwoCopies("", traceDirectory.PathOf("trace"));
        battle.Operations = FaultTrace::ReadTrace(traceDirectory.Read("trace")).Operations;
        return battle;
    }();
    return clean;
}

constexpr int BattleShards = 4;

class KillingTheAttackerBeforeEachOperation : public testing::TestWithParam<int> {};

TEST_P(KillingTheAttackerBeforeEachOperation, LeavesTheBattleWhollyFoughtOrNot)
{
    const CleanBattle& clean = CleanBattleOfTwoCopies();
    ASSERT_EQ(clean.End.AttackerExit, 0);
    ASSERT_FALSE(SameFields(clean.End.Victim, Anne)) << "the clean run fought no battle";
    ASSERT_EQ(BrokenBattle(clean.End, clean.End), std::vector<std::string>{});
    const long count = static_cast<long>(clean.Operations.size());
    int bad = 0;
    int points = 0;
    for (long number = 1 + GetParam(); number <= count; number += BattleShards) {
        const FaultTrace::Operation& operation = clean.Operations[static_cast<size_t>(number - 1)];
        SCOPED_TRACE("the attacker killed before operation " + std::to_string(number) + " (" + operation.Name + " " +
                     operation.Subject + ")");
        const BattleEnd run = FightBetweenTwoCopies(std::to_string(number) + ":KILL");
        EXPECT_EQ(run.AttackerExit, -1) << "the attacker was not killed";
        const std::vector<std::string> broken = BrokenBattle(clean.End, run);
        ++points;
        bad += !broken.empty();
        for (const std::string& step : broken)
            ADD_FAILURE() << step;
    }
    std::cout << "kill points " << points << ", left half done " << bad << std::endl;
}

INSTANTIATE_TEST_SUITE_P(TwoCopies, KillingTheAttackerBeforeEachOperation, testing::Range(0, BattleShards),
                         [](const auto& info) {
                             return std::to_string(info.param + 1) + "of" + std::to_string(BattleShards);
                         });

} // namespace
