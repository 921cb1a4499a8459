#include "data/top_ten.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/game_files.h"
#include "data/caller_record.h"
#include "data/game_config.h"
#include "data/maintenance.h"
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/file_locks.h"

namespace {

constexpr int Places = 10;
const std::string TopRule = std::string(20, ' ') + "======" + std::string(26, '-') + "======";

double Score(const PlayerRecord& record) { return record.GoldOnBoard + record.GoldBuried; }

// The score as a whole number, to the nearest unit, at least two wide.
std::string WholeScore(double score)
{
    char text[64];
    std::snprintf(text, sizeof text, "%2.0f", std::floor(score + 0.5));
    return text;
}

std::string EntryLine(int rank, const RankedCaptain& captain)
{
    std::string alias = captain.Alias;
    alias.resize(20, '.');
    return std::string(20, ' ') + std::to_string(rank) + (rank < 10 ? ".   " : ".  ") + alias + "  " +
           WholeScore(captain.Score);
}

MonthLines ReadOrCreateMonthLines()
{
    if (FileExists(KingFileName)) {
        std::vector<std::string> lines = ReadTextLines(KingFileName);
        lines.resize(std::max<size_t>(lines.size(), 2));
        return MonthLines{lines[0], lines[1]};
    }
    const MonthLines none = NoneMonthLines();
    WriteTextLines(KingFileName, {none.First, none.Second});
    return none;
}

// A gold amount's order among the positive amounts from its six bytes
// alone, without decoding it: the exponent, then the fraction from its top
// byte down; 0 for nothing or a debt.
inline uint64_t GoldKey(const Real48& gold)
{
    const uint8_t* bytes = gold.Bytes;
    const uint64_t fraction = uint64_t{bytes[1]} | uint64_t{bytes[2]} << 8 | uint64_t{bytes[3]} << 16 |
                              uint64_t{bytes[4]} << 24 | uint64_t{bytes[5]} << 32;
    const uint64_t key = uint64_t{bytes[0]} << 40 | fraction;
    return bytes[0] == 0 || (fraction >> 39) != 0 ? 0 : key;
}

// The largest key whose amount is at most limit (not below nothing): a
// record whose larger amount's key is within it scores at most twice the
// limit.
uint64_t GoldKeyWithin(double limit)
{
    const Real48 nearest = EncodeReal48(limit);
    const uint64_t key = GoldKey(nearest);
    return nearest.Value() > limit && key > 0 ? key - 1 : key;
}

} // namespace

std::vector<RankedCaptain> RankCaptains()
{
    std::vector<RankedCaptain> ranking(Places, RankedCaptain{-1, -2.0, "None "});
    // Most records cannot reach the tenth place: those whose gold on board
    // and buried are each at most half its score are passed over on their
    // raw bytes, and only the others are decoded.
    // The exponent bytes alone rule out a record whose amounts are both of
    // a lower power of two than the limit.
    bool passing = false;
    uint64_t passedKey = 0;
    uint8_t passedExponent = 0;
    ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
        if (passing) {
            if (std::max(record.GoldOnBoard.Bytes[0], record.GoldBuried.Bytes[0]) < passedExponent)
                return true;
            if (std::max(GoldKey(record.GoldOnBoard), GoldKey(record.GoldBuried)) <= passedKey)
                return true;
        }
        const double score = Score(record);
        // A later slot must beat a score strictly to move up.
        if (score <= ranking.back().Score)
            return true;
        int place = Places - 1;
        while (place > 0 && ranking[place - 1].Score < score)
            --place;
        ranking.insert(ranking.begin() + place, RankedCaptain{slot, score, record.Alias.Get()});
        ranking.pop_back();
        passing = ranking.back().Score >= 0;
        if (passing) {
            passedKey = GoldKeyWithin(ranking.back().Score / 2);
            passedExponent = static_cast<uint8_t>(passedKey >> 40);
        }
        return true;
    });
    return ranking;
}

std::vector<std::string> BulletinLines(const std::vector<RankedCaptain>& ranking, const std::string& monthLine1,
                                       const std::string& monthLine2)
{
    std::vector<std::string> lines = {
        TopRule,
        std::string(20, ' ') + ">>>   Sabrewake Top Ten Captains   <<<",
        TopRule,
        std::string(20, ' ') + "#    Captain's Name        Score",
        std::string(20, ' ') + "--- " + std::string(21, '-') + "  " + std::string(11, '-'),
    };
    for (size_t i = 0; i < ranking.size(); ++i) {
        if (ranking[i].Score > 0)
            lines.push_back(EntryLine(static_cast<int>(i) + 1, ranking[i]));
    }
    lines.push_back(TopRule);
    lines.push_back(std::string(21, ' ') + "///     High Score Last Month    \\\\\\");
    lines.push_back(monthLine1);
    lines.push_back(monthLine2);
    lines.push_back(TopRule);
    lines.push_back(std::string(20, ' ') + "Press <RETURN> to continue...\x01");
    lines.push_back(" ");
    return lines;
}

void WriteTopTenBulletin()
{
    SavePlayer();
    // The ranking from one read, and no other line's bulletin in between.
    const LockedStep step(GameLock::Players);
    const std::vector<RankedCaptain> ranking = RankCaptains();
    const MonthLines month = ReadOrCreateMonthLines();
    WriteTextLines(GameConfig.BulletinFile, BulletinLines(ranking, month.First, month.Second));
}

void ShowTopTen()
{
    WriteTopTenBulletin();
    Print(Black, LightCyan, Steady, "     Want to see the high score list? (y/N) ");
    const char key = UpperKey(GetKey());
    const bool show = key == 'Y';
    PrintLine(Black, Yellow, Steady, show ? "Y" : "N");
    if (!show)
        return;
    for (int i = 0; i < 10; ++i)
        NewLine();
    for (const std::string& line : ReadTextLines(GameConfig.BulletinFile)) {
        if (line.find("<RETURN>") != std::string::npos)
            break;
        PrintLine(Black, Yellow, Steady, line);
    }
    Print(Black, LightGrey, Steady, std::string(20, ' '));
    PressReturn();
}
