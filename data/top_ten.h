// The top ten captains by gold, the bulletin written for the BBS.
#pragma once

#include <string>
#include <vector>

#include "data/player_record.h"

struct RankedCaptain {
    int32_t Slot;
    double Score;      // gold on board plus gold buried
    std::string Alias;
};

// The ten best by Score, highest first; equal scores in slot order, the
// lower slot kept where they meet at tenth place. Placeholders (Score -2)
// fill the places no record takes.
std::vector<RankedCaptain> RankCaptains();
// The bulletin's lines for a ranking and last month's lines.
std::vector<std::string> BulletinLines(const std::vector<RankedCaptain>& ranking, const std::string& monthLine1,
                                       const std::string& monthLine2);
// Saves the caller so that the latest gold counts, ranks every captain and
// writes the bulletin for the BBS.
void WriteTopTenBulletin();
// Writes the bulletin and offers to show it.
void ShowTopTen();
