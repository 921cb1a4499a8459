// The drop file DORINFO1.DEF: any bytes give the call's facts within their
// bounds, and the names only printable characters.
#include "common/printable_name.h"
#include "door/door_internal.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    const DropFileInfo info = ParseDropFile(FuzzKit::Text(data, size));
    for (const std::string* name : {&info.UserFirstName, &info.UserLastName, &info.UserName,
                                    &info.SysopFirstName, &info.SysopLastName, &info.SysopName}) {
        Expect(name->size() <= 35, "a name longer than 35");
        Expect(PrintableName(*name) == *name, "a name with a control character");
    }
    Expect(info.BbsName.size() <= 255 && info.UserCity.size() <= 255, "a line longer than 255");
    Expect(info.PortNumber < 4, "a port beyond COM4");
    return 0;
}
