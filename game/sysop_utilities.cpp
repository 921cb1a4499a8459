// The sysop utilities program, started from the game for a caller in cheat
// mode; the game resumes where it was when it ends.
#include "common/game_files.h"
#include "door/door_link.h"
#include "game/commands.h"

void RunSysopUtilities()
{
    if (!RunProgramFile(SysopUtilitiesFileName))
        PrintLine(Black, LightMagenta, Steady, "DOS ERROR");
    NewLine();
}
