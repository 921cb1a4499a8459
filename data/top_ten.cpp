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

} // namespace

std::vector<RankedCaptain> RankCaptains()
{
    std::vector<RankedCaptain> ranking(Places, RankedCaptain{-1, -2.0, "None "});
    // Each score is decoded without a branch and compared with the tenth
    // place's: one test that nearly every record fails the same way, so the
    // pass runs at about the speed of the read.
    double tenth = ranking.back().Score;
    ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
        const double score = Score(record);
        // A later slot must beat a score strictly to move up.
        if (score <= tenth) [[likely]]
            return true;
        int place = Places - 1;
        while (place > 0 && ranking[place - 1].Score < score)
            --place;
        ranking.insert(ranking.begin() + place, RankedCaptain{slot, score, record.Alias.Get()});
        ranking.pop_back();
        tenth = ranking.back().Score;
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
