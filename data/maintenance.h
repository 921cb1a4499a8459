// The daily maintenance, run by the first call of each day, and last
// month's best captain in "sabrking.sco".
#pragma once

#include <string>
#include <string_view>

#include "data/sea.h"

// The two lines of "sabrking.sco", ready for the bulletin.
struct MonthLines {
    std::string First;
    std::string Second;
};

// The lines when nobody has won a month yet.
MonthLines NoneMonthLines();
// Last month's lines built from the bulletin's line of the top captain.
MonthLines BuildLastMonthLines(std::string_view topCaptainLine);

void RunMaintenance();
// Seeds the random generator from the time of day and places ArmadaPosition.
void PlaceArmada();
