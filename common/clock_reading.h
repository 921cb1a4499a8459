// The local date and time as one reading of the clock: what the platform
// reads and the door link hands on to the game's data.
#pragma once

struct ClockReading {
    int Year;       // four digits
    int Month;      // 1..12
    int Day;        // 1..31
    int DayOfWeek;  // 0 Sunday .. 6
    int Hour;       // 0..23
    int Minute;
    int Second;
    int Hundredths;
};
