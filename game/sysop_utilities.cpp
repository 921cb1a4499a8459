// The sysop utilities program, started from the game for a caller in cheat
// mode; the game resumes where it was when it ends.
#include "common/game_files.h"
#include "data/caller_record.h"
#include "door/door_link.h"
#include "game/commands.h"

void RunSysopUtilities()
{
    if (!RunProgramFile(SysopUtilitiesFileName))
        PrintLine(Black, LightMagenta, Steady, "DOS ERROR");
    // What the program changed in the caller's record or the ships is
    // replaced by the game's at the next save.
    RebaseOnFiles();
    NewLine();
}
