// The sysop utilities program, started from the game for a caller in cheat
// mode; the game resumes where it was when it ends.
#include "door/door_link.h"
#include "game/commands.h"

void RunSysopUtilities()
{
    if (!RunProgramFile("SABRDEMO.EXE"))
        PrintLine(Black, LightMagenta, Steady, "DOS ERROR");
    NewLine();
}
