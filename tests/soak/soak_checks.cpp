/*
 * Judges a round of calls by comparing the game's files before and after it with what the callers'
 * screens reported. CheckRound hands both snapshots to a Checker, whose Run goes through exit
 * codes, maintenance, user file, pot, ship table, day file and log, and collects every mismatch as
 * a Finding. Expected records are built from the earlier ones: first the day's maintenance if a
 * new day has begun, then the effects of the calls. Since several lines may fight the same
 * captains, their gold on board is checked as a total, while their other compared fields are
 * checked one by one. Helpers turn the files into records, lines and amounts.
 */
#include "tests/soak/soak_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tests/kit/game_files.h"

namespace soak {

namespace {

// Half a cent: amounts closer than this count as equal, so that rounding in the stored or printed
// numbers raises no finding.
constexpr double Cent = 0.005;

std::string Money(double amount)
{
    // Fixed notation with two decimals keeps large sums out of exponent form: 10030 becomes
    // "10030.00".
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(2);
    text << amount;
    return text.str();
}

std::vector<std::string> TextLines(const std::string& contents)
{
    // Empty lines in the middle are kept, and so is a last line without a newline, but a closing
    // newline adds no empty entry: "a\r\n\r\nb\r\n" gives "a", "" and "b".
    std::vector<std::string> lines;
    std::string line;
    for (char c : contents) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line.push_back(c);
        }
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

// The record as the day's maintenance leaves it.
PlayerRecord Maintained(PlayerRecord record, bool newMonth)
{
    // Applies to every record, sunk or not: the ship is afloat again, the turns are renewed and
    // one more inactive day is counted. A call that reaches the menu sets that count back to 0
    // later, in CheckCaptains.
    record.Afloat = true;
    record.TurnsLeft = 15;
    record.Inactive = static_cast<uint16_t>(record.Inactive + 1);
    // A new month replaces the holdings whatever they were, so the refill below is for other days.
    if (newMonth) {
        record.GoldOnBoard = 500.0;
        record.GoldBuried = 500.0;
        record.Guns = 5;
        record.Crew = 5;
    } else if (record.GoldOnBoard.Bytes[0] == 0) {
        // An empty hold, told by the first stored byte, is refilled from the buried gold as far as
        // that goes: 1200 buried leaves 700, while 300 buried leaves 0, and both have 500 on
        // board.
        record.GoldOnBoard = 500.0;
        record.GoldBuried = record.GoldBuried > 500.0 ? record.GoldBuried - 500.0 : 0.0;
    }
    return record;
}

// A newcomer's record: the kit's player as it stands by default is a new
// player's start (5 guns and crew, 500 on board and buried, square 1,1,
// afloat with the day's turns).
PlayerRecord NewPlayer(const CallRecord& call)
{
    // The record goes through the kit's file format and back, so it is read in the same way as
    // those in the game's own file. One player was written, so front() is valid.
    return Records(kit::UserFile({kit::Player{.RealName = call.RealName, .Alias = call.Alias, .ShipName = call.Ship}}))
        .front();
}

// The fields of a record that differ from what was expected (the gold on
// board only when it is known for this one record).
std::string Differences(const PlayerRecord& expected, const PlayerRecord& got, bool goldOnBoard)
{
    // An empty result means that the records agree. Otherwise each differing field adds a piece
    // such as " Crew 3 (expected 5)". The real name is left out, as callers have matched it
    // already or found the slot by it.
    std::ostringstream text;
    auto number = [&](const char* field, long want, long have) {
        if (want != have)
            text << " " << field << " " << have << " (expected " << want << ")";
    };
    auto amount = [&](const char* field, double want, double have) {
        if (std::fabs(want - have) > Cent)
            text << " " << field << " " << Money(have) << " (expected " << Money(want) << ")";
    };
    auto name = [&](const char* field, const std::string& want, const std::string& have) {
        if (want != have)
            text << " " << field << " \"" << have << "\" (expected \"" << want << "\")";
    };
    name("Alias", expected.Alias.Get(), got.Alias.Get());
    name("ShipName", expected.ShipName.Get(), got.ShipName.Get());
    number("Guns", expected.Guns, got.Guns);
    amount("GoldBuried", expected.GoldBuried, got.GoldBuried);
    if (goldOnBoard)
        amount("GoldOnBoard", expected.GoldOnBoard, got.GoldOnBoard);
    number("Crew", expected.Crew, got.Crew);
    number("XPlane", expected.XPlane, got.XPlane);
    number("YPlane", expected.YPlane, got.YPlane);
    number("Afloat", expected.Afloat, got.Afloat);
    number("Inactive", expected.Inactive, got.Inactive);
    number("TurnsLeft", expected.TurnsLeft, got.TurnsLeft);
    return text.str();
}

// A record as a whole write leaves it: lengths within the fields, the
// reserved filler, a boolean byte.
bool WholeRecord(const PlayerRecord& r)
{
    // The real name must not be empty, since the checks recognise a player by it; the other two
    // names are held to their maximum length only.
    return r.RealName.Length <= 35 && r.RealName.Length > 0 && r.Alias.Length <= 20 && r.ShipName.Length <= 20 &&
           r.Reserved == "----------------" && r.Afloat.Byte <= 1;
}

// What the round's calls did to one captain.
struct CaptainLedger {
    // Losses add up over all the round's calls, because a captain can be attacked from other lines
    // while he plays on his own.
    int CrewLost = 0;
    int GunsLost = 0;
    bool Sunk = false;
    bool Played = false; // a call of his reached the command loop
};

// Keeps references to the world, the snapshots and the round, so these must outlive it. The checks
// share just the growing list of findings, and a failed check does not stop the ones after it.
class Checker {
public:
    Checker(const SoakWorld& world, const GameFiles& before, const GameFiles& after, const Round& round)
        : world_(world), before_(before), after_(after), round_(round)
    {
    }

    std::vector<Finding> Run()
    {
        // A call that ended badly still counts in the checks below, since what its screen showed
        // may have reached the files.
        for (const CallRecord& call : round_.Calls)
            if (call.ExitCode != 0)
                Add("call ended badly", CallName(call) + " ended with exit code " + std::to_string(call.ExitCode));
        CheckMaintenanceRanOnce();
        CheckUserFile();
        CheckPot();
        CheckShips();
        CheckDayFile();
        CheckLog();
        return findings_;
    }

private:
    void Add(const std::string& kind, const std::string& what)
    {
        // The round goes into the text and not into the kind, so the same failure has the same
        // kind in every round.
        findings_.push_back(Finding{kind, "round " + std::to_string(round_.Number) + ": " + what});
    }

    static std::string CallName(const CallRecord& call)
    {
        return "the call of " + call.RealName + " (" + call.Alias + ") on line " + std::to_string(call.Line + 1);
    }

    bool IsCaptain(const std::string& name) const
    {
        // The captains are listed by real name, whereas battles and the ledger go by alias.
        return std::find(world_.Captains.begin(), world_.Captains.end(), name) != world_.Captains.end();
    }

    // Compares the whole text, so a missing day file or another place for the armada also makes a
    // new day.
    bool NewDay() const { return before_.Day != DayFile(round_.Today, world_.ArmadaX, world_.ArmadaY); }

    bool NewMonth() const
    {
        // The third line of the day file is the day of the month. A smaller day today means that
        // the month has turned: 31 stored and 2 today is a new month, 27 and 28 is not. With fewer
        // than three lines the stored day is 0, and only the first of a month counts.
        const std::vector<std::string> stored = TextLines(before_.Day);
        const int storedDay = stored.size() > 2 ? std::atoi(stored[2].c_str()) : 0;
        return round_.Today.Day < storedDay || round_.Today.Day == 1;
    }

    void CheckMaintenanceRanOnce()
    {
        int runs = 0;
        for (const CallRecord& call : round_.Calls)
            runs += call.Maintained ? 1 : 0;
        // A new day wants one run and a day already begun wants none, so a skipped maintenance is
        // reported as well as a doubled one.
        const int expected = NewDay() ? 1 : 0;
        if (runs != expected)
            Add("maintenance not once", "the day's maintenance ran in " + std::to_string(runs) + " calls");
    }

    void CheckUserFile()
    {
        if (after_.UserFile.size() % sizeof(PlayerRecord) != 0)
            Add("torn record",
                "the user file is " + std::to_string(after_.UserFile.size()) + " bytes, not a whole number of records");
        // Records leaves out an incomplete tail, so the checks below still work on a torn file.
        const std::vector<PlayerRecord> was = Records(before_.UserFile);
        const std::vector<PlayerRecord> now = Records(after_.UserFile);

        for (size_t slot = 0; slot < now.size(); ++slot) {
            const PlayerRecord& r = now[slot];
            if (!WholeRecord(r))
                Add("torn record", "slot " + std::to_string(slot) + " is not a whole record");
            if (r.GoldOnBoard < 0.0 || r.GoldBuried < 0.0)
                Add("gold below nothing", r.RealName.Get() + " has " + Money(r.GoldOnBoard) + " on board and " +
                                              Money(r.GoldBuried) + " buried");
        }
        // Names that more records share than before the round.
        auto shared = [&](const char* kind, const char* what, auto nameOf) {
            // Names are counted on both sides, so a name already shared before the round is
            // reported only if more records carry it now: from 2 to 2 passes, from 1 to 2 does
            // not. A name new to the file counts as 0 before.
            std::map<std::string, int> before, after;
            for (const PlayerRecord& r : was)
                ++before[nameOf(r)];
            for (const PlayerRecord& r : now)
                ++after[nameOf(r)];
            for (const auto& [name, count] : after)
                if (count > 1 && count > before[name])
                    Add(kind, std::string(what) + " \"" + name + "\" is on " + std::to_string(count) + " records");
        };
        shared("duplicate alias", "the alias", [](const PlayerRecord& r) { return r.Alias.Get(); });
        shared("duplicate ship name", "the ship name", [](const PlayerRecord& r) { return r.ShipName.Get(); });

        // Every player on file before the round keeps his slot; every
        // newcomer who finished his enrolment has one record after them.
        std::map<std::string, const CallRecord*> newcomers;
        // A newcomer who typed no ship name is left out, as no record is expected of him. The
        // pointers refer to the round's own calls and stay valid throughout.
        for (const CallRecord& call : round_.Calls)
            if (call.Plan.Kind == CallKind::Newcomer && !call.Ship.empty())
                newcomers[call.RealName] = &call;
        for (size_t slot = 0; slot < was.size(); ++slot) {
            const std::string name = was[slot].RealName.Get();
            if (slot >= now.size() || now[slot].RealName.Get() != name) {
                Add("player lost", "the record of " + name + " in slot " + std::to_string(slot) + " is gone" +
                                       (slot < now.size() ? ", overwritten by " + now[slot].RealName.Get() : ""));
                // The slot holds no record of this player to compare.
                continue;
            }
            // Captains are left to CheckCaptains. Nobody else on file plays or is attacked, so
            // maintenance is the one change allowed and even the gold on board must match.
            if (!IsCaptain(name)) {
                const PlayerRecord expected = NewDay() ? Maintained(was[slot], NewMonth()) : was[slot];
                const std::string changed = Differences(expected, now[slot], true);
                if (!changed.empty())
                    Add("idle record changed", name + ", whom no call touched:" + changed);
            }
        }
        for (const auto& [name, call] : newcomers) {
            int found = 0;
            // The search starts behind the old records, since enrolment must append and not reuse
            // a slot.
            for (size_t slot = was.size(); slot < now.size(); ++slot) {
                if (now[slot].RealName.Get() != name)
                    continue;
                ++found;
                PlayerRecord expected = NewPlayer(*call);
                // The ticket costs 2 and the prize is paid on board: two matches give 500 - 2 +
                // 100 = 598, no match gives 498.
                if (call->Lottery)
                    expected.GoldOnBoard = 500.0 - 2.0 + call->Lottery->Prize;
                const std::string changed = Differences(expected, now[slot], true);
                if (!changed.empty())
                    Add("newcomer's record wrong", "the newcomer " + name + ":" + changed);
            }
            // None means that the enrolment was overwritten or not written; more than one means
            // that it was written twice.
            if (found != 1)
                Add("enrolment lost", "the newcomer " + name + " (" + call->Alias + ", " + call->Ship + ") has " +
                                          std::to_string(found) + " records");
        }
        // The reverse check: each record added must belong to a newcomer whose enrolment was
        // expected.
        for (size_t slot = was.size(); slot < now.size(); ++slot)
            if (newcomers.count(now[slot].RealName.Get()) == 0)
                Add("stray record", "slot " + std::to_string(slot) + " holds " + now[slot].RealName.Get() +
                                        ", who did not enrol in this round");
        CheckCaptains(was, now);
    }

    // The captains' records: each battle's losses on the loser's record and
    // his ship sunk, and the gold on board of all of them together what it
    // was plus every change the calls' screens showed.
    void CheckCaptains(const std::vector<PlayerRecord>& was, const std::vector<PlayerRecord>& now)
    {
        std::map<std::string, CaptainLedger> ledger; // by alias
        std::map<std::string, size_t> slotOf;        // by alias
        // Bounded by both files, so that every slot noted here can be read in either one later. A
        // captain whose slot is gone has been reported by CheckUserFile.
        for (size_t slot = 0; slot < was.size() && slot < now.size(); ++slot) {
            const std::string name = was[slot].RealName.Get();
            if (IsCaptain(name)) {
                // Indexing alone creates an empty entry, so captains whom nobody fought are
                // checked too.
                ledger[was[slot].Alias.Get()];
                slotOf[was[slot].Alias.Get()] = slot;
            }
        }
        double goldChange = 0;
        for (const CallRecord& call : round_.Calls) {
            if (call.Plan.Kind != CallKind::Captain)
                continue;
            // Tested with count, because indexing would add a captain who has no slot to compare.
            if (ledger.count(call.Alias) == 0) {
                Add("captain lost", CallName(call) + " played a captain who is not on file");
                continue;
            }
            CaptainLedger& us = ledger[call.Alias];
            // A captain may call more than once in a round; one call that got to the menu is
            // enough.
            us.Played = us.Played || call.ReachedMenu;
            // Net of the ticket: a prize of 2 changes nothing, no match takes 2 away.
            if (call.Lottery)
                goldChange += call.Lottery->Prize - 2.0;
            for (const TreasureFight& fight : call.TreasureFights) {
                // The booty comes on board, or the gold on board goes down with the ship; the
                // treasure ship sinks nobody but the caller.
                goldChange += fight.Won ? fight.Booty : -fight.GoldLost;
                if (!fight.Won) {
                    us.Sunk = true;
                    us.CrewLost += fight.CrewLost;
                }
            }
            for (const Battle& battle : call.Battles) {
                if (ledger.count(battle.Defender) == 0) {
                    Add("battle with a stranger", CallName(call) + " fought " + battle.Defender);
                    continue;
                }
                // The loser may be the captain attacked, so the losses can go to someone other
                // than the caller.
                CaptainLedger& loser = ledger[battle.AttackerWon ? battle.Defender : battle.Attacker];
                loser.Sunk = true;
                loser.CrewLost += battle.CrewLost;
                loser.GunsLost += battle.GunsLost;
                // The winner is paid for each crew member and gun the loser lost: 3 crew and 2
                // guns add 5 rewards. This enters the common total and not the winner's own entry.
                goldChange += BattleReward * (battle.CrewLost + battle.GunsLost);
            }
        }
        double goldBefore = 0;
        double goldAfter = 0;
        for (const auto& [alias, us] : ledger) {
            const size_t slot = slotOf[alias];
            // Maintenance comes before the fights: it can raise a sunk ship and refill a hold, and
            // the losses are taken from what it leaves. For the same reason the gold before is
            // summed from this record and not from the stored one.
            PlayerRecord expected = NewDay() ? Maintained(was[slot], NewMonth()) : was[slot];
            goldBefore += expected.GoldOnBoard;
            goldAfter += now[slot].GoldOnBoard;
            // A fight reckoned from a record that another line's fight had
            // already changed can tell of more losses than there was crew
            // or guns to lose.
            if (us.CrewLost > expected.Crew || us.GunsLost > expected.Guns)
                Add("more lost than held", "the screens tell of " + std::to_string(us.CrewLost) + " crew and " +
                                               std::to_string(us.GunsLost) + " guns lost by " + alias + ", who had " +
                                               std::to_string(expected.Crew) + " and " + std::to_string(expected.Guns));
            // The difference is a signed int and stops at 0; 5 crew less 7 would otherwise wrap
            // round to 65534 in the 16-bit field.
            expected.Crew = static_cast<uint16_t>(std::max(0, expected.Crew - us.CrewLost));
            expected.Guns = static_cast<uint16_t>(std::max(0, expected.Guns - us.GunsLost));
            // One defeat decides, whatever else the captain won in the round.
            if (us.Sunk) {
                expected.Afloat = false;
                expected.TurnsLeft = 0;
            }
            // Only his own play ends his inactivity; being attacked does not.
            if (us.Played)
                expected.Inactive = 0;
            // The gold on board is left out here and compared for all captains together below.
            const std::string changed = Differences(expected, now[slot], false);
            if (!changed.empty())
                Add("captain's record wrong", "the captain " + alias + " after the round's fights:" + changed);
        }
        // With 1000 before, a lost ticket and a booty of 3000, the captains must hold 1000 - 2 +
        // 3000 = 3998.
        if (std::fabs(goldBefore + goldChange - goldAfter) > Cent)
            Add("gold not conserved", "the captains hold " + Money(goldAfter) + " on board, expected " +
                                          Money(goldBefore + goldChange) + " (" + Money(goldBefore) + " plus " +
                                          Money(goldChange) + " from the lottery, the rewards and the treasure)");
    }

    void CheckPot()
    {
        int plays = 0;
        for (const CallRecord& call : round_.Calls) {
            if (!call.Lottery)
                continue;
            // Newcomers' plays count like captains'. A ticket refused for lack of funds has been
            // taken out of the record by ReadScreen and adds nothing.
            ++plays;
            if (call.Lottery->Matches == 4)
                Add("jackpot", CallName(call) + " won the jackpot; the soak's tickets are meant never to");
        }
        // Each play adds 10 to the pot: 10000 and three plays make 10030. A jackpot is reported on
        // its own above and is not reckoned with here.
        const double expected = PotOf(before_.Pot) + 10.0 * plays;
        const double got = PotOf(after_.Pot);
        if (std::fabs(expected - got) > Cent)
            Add("lottery play lost", "the pot holds " + Money(got) + ", expected " + Money(expected) + " after " +
                                         std::to_string(plays) + " plays");
    }

    void CheckShips()
    {
        // A new day starts from the fresh placement. On a day already begun the stored table
        // replaces it, so ships sunk in earlier rounds stay sunk.
        std::array<ShipRecord, ShipCount> expected = world_.Placed;
        if (!NewDay())
            std::memcpy(expected.data(), before_.Ships.data(), std::min(before_.Ships.size(), sizeof expected));
        for (const CallRecord& call : round_.Calls)
            for (const TreasureFight& fight : call.TreasureFights)
                if (fight.Won && world_.TreasureShipHere >= 0) {
                    // A negative index means that there is no treasure ship at this place. Marking
                    // the same ship again leaves the same entry.
                    expected[static_cast<size_t>(world_.TreasureShipHere)].Sunk = true;
                    expected[static_cast<size_t>(world_.TreasureShipHere)].Treasure = 0;
                }
        // The table must match byte for byte, its length included; the loop below just finds the
        // words for the report.
        if (after_.Ships != std::string(reinterpret_cast<const char*>(expected.data()), sizeof expected)) {
            std::ostringstream text;
            text << "the ship table differs from the day's placement with the ships taken:";
            // Goes no further than the last whole ship in the file, so a short table can still be
            // described.
            for (size_t i = 0; i < ShipCount && (i + 1) * sizeof(ShipRecord) <= after_.Ships.size(); ++i) {
                ShipRecord got;
                std::memcpy(&got, after_.Ships.data() + i * sizeof got, sizeof got);
                const ShipRecord& want = expected[i];
                if (std::memcmp(&got, &want, sizeof got) != 0)
                    text << " ship " << i + 1 << " at " << got.XPlane << "," << got.YPlane << (got.Sunk ? " sunk" : "")
                         << " $" << got.Treasure << "000 (expected " << want.XPlane << "," << want.YPlane
                         << (want.Sunk ? " sunk" : "") << " $" << want.Treasure << "000)";
            }
            if (after_.Ships.size() != sizeof expected)
                text << " " << after_.Ships.size() << " bytes";
            Add("ship table wrong", text.str());
        }
    }

    void CheckDayFile()
    {
        // Holds on a day already begun too, when the file must simply have stayed as it was.
        if (after_.Day != DayFile(round_.Today, world_.ArmadaX, world_.ArmadaY))
            Add("day file wrong", "the day file holds \"" + after_.Day + "\"");
    }

    // Every line that a call logged is in the log as often as it was
    // logged, nothing else is, and each line's entries stand in the order
    // that line's calls wrote them.
    void CheckLog()
    {
        const std::vector<std::string> log = TextLines(after_.Log);
        // Goes up for each logged line and down for each one found: logged twice and found once
        // leaves 1, found but not logged leaves -1. Nothing is subtracted for the log before the
        // round, so older entries would count as stray.
        std::map<std::string, int> missing; // logged less found
        std::map<int, std::vector<std::string>> byLine;
        for (const CallRecord& call : round_.Calls)
            for (const std::string& line : call.LogLines) {
                ++missing[line];
                // Calls on the same line are joined in the order in which the round lists them.
                byLine[call.Line].push_back(line);
            }
        for (const std::string& entry : log)
            --missing[entry];
        bool lost = false;
        for (const auto& [line, count] : missing) {
            if (count > 0)
                Add("log line lost", std::to_string(count) + " \"" + line + "\" missing");
            if (count < 0)
                Add("log line stray",
                    "\"" + line + "\" stands " + std::to_string(-count) + " times more than the calls logged it");
            lost = lost || count != 0;
        }
        // The order can be judged only once the log holds exactly the expected entries; a missing
        // one would look like a wrong order as well.
        if (lost)
            return;
        for (const auto& [line, lines] : byLine) {
            // Walks the log once and moves on at each match, so entries of other lines may stand
            // in between: with A1, B1, A2 in the log, a line that wrote A1 and A2 is in order.
            size_t next = 0;
            for (const std::string& entry : log)
                if (next < lines.size() && entry == lines[next])
                    ++next;
            if (next < lines.size())
                Add("log out of order",
                    "line " + std::to_string(line + 1) + "'s entries are out of order from \"" + lines[next] + "\"");
        }
    }

    const SoakWorld& world_;
    const GameFiles& before_;
    const GameFiles& after_;
    const Round& round_;
    std::vector<Finding> findings_;
};

} // namespace

std::string DayFile(const Date& today, int armadaX, int armadaY)
{
    // Six numbers without leading zeros, one a line, starting "2026", "7", "27" for 27 July 2026.
    // NewDay compares this text whole and NewMonth reads its third line, so the order matters.
    std::string text;
    for (int value : {today.Year, today.Month, today.Day, today.DayOfWeek, armadaX, armadaY})
        text += std::to_string(value) + "\r\n";
    return text;
}

std::string Describe(const CallRecord& call)
{
    // Lottery, treasure ship and battles are grouped by kind here, which need not be the order in
    // which the call went through them.
    std::ostringstream text;
    text << "line " << call.Line + 1 << ": " << call.RealName << " as " << call.Alias << " of The " << call.Ship
         << ", exit " << call.ExitCode << (call.Maintained ? ", maintained the day" : "");
    if (call.Lottery)
        text << ", lottery " << call.Lottery->Matches << " matched, won " << Money(call.Lottery->Prize);
    for (const TreasureFight& fight : call.TreasureFights) {
        if (fight.Won)
            text << ", took the treasure ship's " << Money(fight.Booty);
        else
            text << ", sunk by the treasure ship, lost " << Money(fight.GoldLost) << " and " << fight.CrewLost
                 << " crew";
    }
    for (const Battle& battle : call.Battles)
        text << ", attacked " << battle.Defender << " and " << (battle.AttackerWon ? "won" : "lost")
             << " (the loser lost " << battle.CrewLost << " crew, " << battle.GunsLost << " guns)";
    return text.str();
}

GameFiles ReadGameFiles(const kit::GameDirectory& directory)
{
    // The values fill the fields of GameFiles by position, so their order must follow the
    // struct's. The files are read one after another, so the snapshot is consistent only while no
    // call is writing.
    return GameFiles{directory.Read("SABR.usr"), directory.Read("SABR.POT"), directory.Read("sabrship.dat"),
                     directory.Read("SABR.DAY"), directory.Read("sabr.log")};
}

std::vector<PlayerRecord> Records(const std::string& userFile)
{
    // The division rounds down, so bytes after the last whole record are ignored; CheckUserFile
    // reports them from the file's size. Copying the bytes relies on PlayerRecord having exactly
    // the layout of the file.
    std::vector<PlayerRecord> records(userFile.size() / sizeof(PlayerRecord));
    if (!records.empty())
        std::memcpy(records.data(), userFile.data(), records.size() * sizeof(PlayerRecord));
    return records;
}

double PotOf(const std::string& potFile)
{
    // A pot not yet written counts as 10000, so the first two plays are expected to leave 10020.
    if (potFile.empty())
        return 10000.0;
    return std::strtod(potFile.c_str(), nullptr);
}

std::vector<Finding> CheckRound(const SoakWorld& world, const GameFiles& before, const GameFiles& after,
                                const Round& round)
{
    // The checker lives for this one expression, which keeps its references valid; the findings
    // are returned as a copy.
    return Checker(world, before, after, round).Run();
}

} // namespace soak
