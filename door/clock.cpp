// The clock as the door link offers it: the date and time, pauses, and the
// random seed from the time of day.
#include "common/random.h"
#include "door/door_link.h"
#include "platform/platform.h"

ClockReading ReadClock() { return Platform::ReadClock(); }

void Delay(int milliseconds) { Platform::PauseMilliseconds(milliseconds); }

void Randomize()
{
    const ClockReading now = ReadClock();
    RandomizeFrom(now.Hour, now.Minute, now.Second, now.Hundredths);
}
