// The daily maintenance, run by the first call of each day, and last
// month's best captain in "sabrking.sco".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A square of the sea.
struct SeaSquare {
    int16_t XPlane;
    int16_t YPlane;
};

// The Spanish Armada's square: placed once a day, kept in "SABR.DAY".
extern SeaSquare ArmadaPosition;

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
void PlaceArmada();
