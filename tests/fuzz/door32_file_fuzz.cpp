// The drop file DOOR32.SYS: any bytes give the call's facts within their
// bounds, the name only printable characters, or a reason for refusing it
// that holds none either.
#include "common/printable_name.h"
#include "door/door_internal.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    if (size < 1)
        return 0;
    const Door32Call call = ParseDoor32File(FuzzKit::Text(data + 1, size - 1), data[0] & 1);
    const DropFileInfo& info = call.Info;
    if (!call.Trouble.empty())
        return 0;
    for (const std::string* name : {&info.UserFirstName, &info.UserLastName, &info.UserName}) {
        Expect(name->size() <= 35, "a name longer than 35");
        Expect(PrintableName(*name) == *name, "a name with a control character");
    }
    Expect(call.CommType >= 0 && call.CommType <= 2, "a comm type beyond 2");
    Expect(call.Handle >= -1 && call.Handle <= 65535, "a handle beyond a descriptor");
    return 0;
}
