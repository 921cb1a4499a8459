// What the sysop's web console draws: the sea as the game's files hold it,
// the top ten, and the calls of the last weeks from the node's log. Each is
// a console reply (console_link.h): "ok" and one line per item, fields
// split by tabs.
#pragma once

#include <ctime>
#include <string>

// "sea": "square X Y SHIPS TREASURE" for each square with players' ships
// afloat (SHIPS) or treasure ships not taken (TREASURE), from "SABR.usr"
// and "sabrship.dat"; "armada X Y" from "SABR.DAY". The Flying Dutchman's
// square is no file's: each call places its own and keeps it in memory.
std::string SeaChart();
// "topten": "RANK ALIAS SHIP SCORE" for the ten captains of most gold (on
// board and buried) above none, the lower slot first among equals.
std::string TopTenList();
// "calls": "day YYYY-MM-DD N" for each of the last CallDays days up to
// today, then "hour H N" for each hour of the day over those days: the
// calls that ended, from "sabrnode.log" and "sabrnode.log.1".
constexpr int CallDays = 28;
std::string CallCounts(time_t now);
