/*
 * Plays one scripted call against the game and turns the caller's screen into a record of what
 * happened. RunCall writes the line's drop file, starts the game, answers its prompts until the
 * script ends and waits for the exit. ReadScreen then works out the events and the log lines they
 * should have left, from the screen, the plan and the names RunCall has settled by then.
 * ScreenLines serves both the attack offer in mid-call and the final reading. Calls meet in the
 * game directory and, where their plans point to one, in a Rendezvous.
 */
#include "tests/soak/soak_calls.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/letter_case.h"
#include "tests/kit/call_driver.h"
#include "tests/kit/game_files.h"

namespace soak {

namespace {

using namespace std::chrono_literals;

// The prompts a call answers, and the refusals of an enrolment.
enum Prompt {
    // The values are indexes into PromptTexts, and RunCall switches on the index that WaitForAny
    // reports, so both lists must keep the same order.
    PressReturn,
    AliasPrompt,
    ShipPrompt,
    AliasTaken,
    ShipTaken,
    LotteryQuestion,
    TicketPrompt,
    MenuPrompt,
    TreasureOffer,
    TopTenQuestion,
    AttackOffer, // after TopTenQuestion: both end in "? (y/N) ", and the earlier start wins
};

// Some entries are just the tail of a prompt: "000? (Y/N):" is the end of the treasure offer,
// whose amount varies.
const std::vector<std::string> PromptTexts = {
    "Press <RETURN> to continue...",
    "Enter an alias:",
    "Enter a name for your ship:",
    "Hey! That name has already been taken, mate!",
    "Argh! Shiver me timbers,mate! That name has already been taken!",
    "Would you like to play the lottery? Y/n:",
    "Enter a four digit number:",
    "Your command, Captain:",
    "000? (Y/N):",
    "high score list? (y/N) ",
    "? (y/N) ",
};

// Bounds the wait for a prompt, for the other newcomers and for the game's exit alike.
constexpr auto PromptTimeout = 30s;

bool StartsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, std::string_view suffix)
{
    // The size is tested first, since the unsigned subtraction would wrap for a text shorter than
    // the suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The number that follows the prefix at the start of the line.
double NumberAfter(const std::string& line, std::string_view prefix)
{
    // The caller must have matched the prefix already, or the offset could lie past the end.
    // strtod stops at the first character that is no part of a number: "and 5 members of your
    // crew." gives 5; no number gives 0.
    return std::strtod(line.c_str() + prefix.size(), nullptr);
}

// The log's lines as the game writes them: cut to 80 characters.
std::string LogLine(std::string line) { return line.substr(0, 80); }

// What the screen says the call did, in the order the call did it.
void ReadScreen(const std::string& fakeTime, CallRecord* call)
{
    // "2026-07-27 09:05:00": the day header's date and the events' time.
    const std::string date = fakeTime.substr(5, 2) + "/" + fakeTime.substr(8, 2) + "/" + fakeTime.substr(0, 4);
    // Cuts "09:05 - " out of "2026-07-27 09:05:00"; the date above becomes "07/27/2026".
    const std::string at = fakeTime.substr(11, 5) + " - ";
    const std::string& alias = call->Alias;
    const std::vector<std::string> lines = ScreenLines(call->Screen);
    // The raw screen has been split into its lines by now, so it can be replaced by the text
    // without colour sequences.
    call->Screen.clear();
    for (const std::string& line : lines)
        call->Screen += line + "\n";

    // Enrolment is told by the ship name, which RunCall leaves empty if none was typed. Its log
    // line goes in ahead of those found in the loop.
    if (call->Plan.Kind == CallKind::Newcomer && !call->Ship.empty())
        call->LogLines.push_back(LogLine(at + "NEW PLAYER => " + alias + " of The " + call->Ship));
    bool answeredTreasure = false;
    bool answeredLottery = false; // the line before was the lottery's Y
    std::string offered;          // the captain whose offer was answered Y
    for (const std::string& line : lines) {
        if (line == "Doing daily maintenance.") {
            call->Maintained = true;
            call->LogLines.push_back("**** Log entries for " + date + " ****");
        } else if (!call->LoggedIn && (line.find(PromptTexts[LotteryQuestion]) != std::string::npos ||
                                       line.find(PromptTexts[MenuPrompt]) != std::string::npos)) {
            // The lottery question and the menu both prove the log-in; the flag keeps the second
            // of them from logging it again.
            call->LoggedIn = true;
            call->LogLines.push_back(LogLine(at + alias + " logged in."));
        }
        if (line.find(PromptTexts[MenuPrompt]) != std::string::npos)
            call->ReachedMenu = true;

        // The lottery; a ticket that the hold, emptied on another line
        // meanwhile, cannot pay for is not played.
        if (answeredLottery && line == "     Insufficient funds on board.")
            call->Lottery.reset();
        // Set after the check above, which needs the answer on the line before this one.
        answeredLottery = StartsWith(line, "Would you like to play the lottery? Y/n:Y");
        if (answeredLottery)
            call->Lottery = LotteryPlay{};
        // A result counts only while a play stands.
        if (StartsWith(line, "You matched ") && call->Lottery) {
            call->Lottery->Matches = static_cast<int>(NumberAfter(line, "You matched "));
            // Indexed by the matches, so 2 matches win 100. Four have no entry: that prize is read
            // from the congratulation below.
            static const double prizes[4] = {0.0, 2.0, 100.0, 1000.0};
            if (call->Lottery->Matches < 4)
                call->Lottery->Prize = prizes[call->Lottery->Matches];
        }
        if (StartsWith(line, "           Congratulations!  You just won $") && call->Lottery) {
            call->Lottery->Prize = NumberAfter(line, "           Congratulations!  You just won $");
            call->LogLines.push_back(LogLine(at + alias + " won the lottery!"));
        }

        // The treasure ship.
        if (StartsWith(line, "     Attack treasure ship bearing $"))
            answeredTreasure = EndsWith(line, "(Y/N):Y");
        // The answer stays in force over the lines in between until one of the two outcomes clears
        // it.
        if (answeredTreasure && StartsWith(line, "You sank them and got $")) {
            call->TreasureFights.push_back(
                TreasureFight{.Won = true, .Booty = NumberAfter(line, "You sank them and got $")});
            call->LogLines.push_back(LogLine(at + alias + " sank a treasure ship!"));
            answeredTreasure = false;
        }
        if (answeredTreasure && line == "They sank your ship.") {
            call->TreasureFights.push_back(TreasureFight{.Won = false});
            call->LogLines.push_back(LogLine(at + alias + " attacked a treasure ship and lost."));
            answeredTreasure = false;
        }
        // The losses are printed after the sinking, so they are added to the fight already
        // recorded, provided that the latest one was lost.
        if (!call->TreasureFights.empty() && !call->TreasureFights.back().Won) {
            if (StartsWith(line, "You lost your treasure of $"))
                call->TreasureFights.back().GoldLost = NumberAfter(line, "You lost your treasure of $");
            if (StartsWith(line, "and ") && EndsWith(line, " members of your crew."))
                call->TreasureFights.back().CrewLost = static_cast<int>(NumberAfter(line, "and "));
        }

        // Battles between captains: the offer taken names the other side;
        // the battle is fought unless the game finds him gone or us sunk.
        const size_t offer = line.find("? (y/N) ");
        // "     Attack " is 12 characters long. In "     Attack Redbeard? (y/N) Y" the offer is
        // found at 20, so 8 characters from 12 on give "Redbeard". Another answer clears the name.
        if (StartsWith(line, "     Attack ") && offer != std::string::npos)
            offered = EndsWith(line, "? (y/N) Y") ? line.substr(12, offer - 12) : "";
        if (!offered.empty() && (line == "     We won!" || line == "     They won!")) {
            call->Battles.push_back(
                Battle{.Attacker = alias, .Defender = offered, .AttackerWon = line == "     We won!"});
            call->LogLines.push_back(
                LogLine(at + alias + " attacked " + offered + (line == "     We won!" ? " and won!" : " and lost!")));
            // One offer yields one battle at most; a later result needs a new offer.
            offered.clear();
        }
        if (call->Battles.empty())
            continue;
        // The loss lines follow the result and so belong to the latest battle. Both wordings fill
        // the same fields, because the figures are the loser's whichever side that is.
        Battle& battle = call->Battles.back();
        if (StartsWith(line, "     They lost ") || StartsWith(line, "     We lost "))
            battle.CrewLost = static_cast<int>(
                NumberAfter(line, StartsWith(line, "     We") ? "     We lost " : "     They lost "));
        if (StartsWith(line, "     They dropped ") || StartsWith(line, "     We dropped "))
            battle.GunsLost = static_cast<int>(
                NumberAfter(line, StartsWith(line, "     We") ? "     We dropped " : "     They dropped "));
    }
}

} // namespace

bool Rendezvous::ArriveAndWait(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(mutex_);
    // Counted under the lock, so exactly one caller sees the count reach the number of parties.
    // The count is not set back: once all have come, later arrivals pass at once.
    if (++arrived_ >= parties_) {
        allHere_.notify_all();
        return true;
    }
    // The condition is tested again on each wake-up, so a spurious one does not let a call
    // through. On timeout the result is false, but the arrival stays counted.
    return allHere_.wait_for(lock, timeout, [&] { return arrived_ >= parties_; });
}

std::vector<std::string> ScreenLines(const std::string& caller)
{
    // Starting with one empty line keeps back() valid even for an empty screen; a text that ends
    // in a newline gets an empty last entry.
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < caller.size(); ++i) {
        const char c = caller[i];
        if (c == '\x1b' && i + 1 < caller.size() && caller[i + 1] == '[') {
            // A control sequence: parameters up to the final byte.
            i += 2;
            // Stops on the final byte, which the outer loop's ++i then skips: "\x1b[1;31mHi"
            // leaves "Hi". A sequence cut off by the end of the text ends the loop.
            while (i < caller.size() && !(caller[i] >= '@' && caller[i] <= '~'))
                ++i;
        } else if (c == '\n') {
            lines.emplace_back();
        } else if (c != '\r') {
            lines.back().push_back(c);
        }
    }
    return lines;
}

CallRecord RunCall(const CallSetting& setting, const CallPlan& plan, int line)
{
    CallRecord call;
    call.Plan = plan;
    call.Line = line;
    call.RealName = plan.FirstName + " " + plan.LastName;

    // The line's own drop file, as a multi-line BBS keeps one for each node.
    const std::string node = "node" + std::to_string(line + 1);
    std::filesystem::create_directories(setting.Directory->PathOf(node));
    setting.Directory->Write(node + "/DORINFO1.DEF",
                             kit::DropFile({.FirstName = plan.FirstName, .LastName = plan.LastName}));

    kit::Call game(*setting.Directory, {.How = kit::Line::Device,
                                        .FakeTime = setting.FakeTime,
                                        .Arguments = {setting.Directory->PathOf(node)},
                                        .Program = setting.Program});
    bool newcomer = plan.Kind == CallKind::Newcomer;
    std::string alias = plan.Alias;
    std::string ship = plan.Ship;
    bool shipNamed = false;
    bool attacked = false;
    bool finished = false;
    // The limit on steps ends a call whose prompts keep coming back.
    for (int step = 0; step < 200 && !finished; ++step) {
        const int seen = game.WaitForAny(PromptTexts, PromptTimeout);
        switch (seen) {
        case PressReturn: game.Type("\r"); break;
        case AliasPrompt: game.Type(alias + "\r"); break;
        // A refusal types nothing. It changes the name that the next prompt will be answered with,
        // and the same holds for the ship below.
        case AliasTaken:
            alias = plan.FallbackAlias;
            ++call.Refusals;
            break;
        case ShipPrompt:
            // The first ship name waits for the other newcomers' (their
            // aliases checked as well), so that all are named at once.
            if (!shipNamed && plan.BeforeShipName && !plan.BeforeShipName->ArriveAndWait(PromptTimeout))
                ADD_FAILURE() << "line " << line + 1 << ": the other newcomers did not come to their ship names";
            // Keeps a repeated prompt after a refusal from waiting again, and tells the record
            // below that a ship name was typed.
            shipNamed = true;
            game.Type(ship + "\r");
            break;
        case ShipTaken:
            ship = plan.FallbackShip;
            ++call.Refusals;
            break;
        case LotteryQuestion: game.Type(plan.Ticket.empty() ? "n" : "y"); break;
        case TicketPrompt: game.Type(plan.Ticket); break;
        case MenuPrompt:
            // A captain types A at his first menu and Q at the next; a newcomer types Q straight
            // away.
            game.Type(newcomer || attacked ? "q" : "a");
            attacked = true;
            break;
        case TreasureOffer: game.Type(plan.TakesTreasureShip ? "y" : "n"); break;
        case AttackOffer: {
            // The offer's line, the last on the screen: "     Attack " alias "? (y/N) ".
            const std::string offer = ScreenLines(game.Caller()).back();
            // The whole line is compared, so a longer alias that contains the spared one is still
            // attacked. With nobody to spare, each offer is accepted.
            game.Type(!plan.Spares.empty() && offer == "     Attack " + plan.Spares + "? (y/N) " ? "n" : "y");
            break;
        }
        case TopTenQuestion:
            game.Type("n");
            finished = true;
            break;
        default:
            finished = true; // the failure is the driver's
            break;
        }
    }
    call.ExitCode = game.Wait(PromptTimeout);
    if (newcomer) {
        // A newcomer's names are recorded in proper case, with whichever choice was typed last.
        call.Alias = ProperCase(alias);
        call.Ship = shipNamed ? ProperCase(ship) : "";
    } else {
        call.Alias = plan.Alias;
        call.Ship = plan.Ship;
    }
    call.Screen = game.Caller();
    // Comes last, as it reads the plan, the names and the screen from the record.
    ReadScreen(setting.FakeTime, &call);
    return call;
}

} // namespace soak
