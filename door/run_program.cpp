// Another program started from the call, and the call taken up again after.
#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/platform.h"

bool RunProgramFile(std::string_view name)
{
    std::string path;
    if (int error = Platform::ResolveFileName(FullPath(name), &path))
        FailFileOperation(error);
    return Platform::RunProgram(path);
}
