// Another program started from the call, and the call taken up again after.
#include "door/door_link.h"
#include "door/platform.h"

bool RunProgramFile(std::string_view name)
{
    return Platform::RunProgram(Platform::ResolveFileName(Platform::FullPath(name)));
}
