// InputLine's keys from the caller's line: whatever comes, each line ends at
// Enter, keeps to its length, and holds no key that the line ignores.
#include "door/door_link.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    if (size < 2)
        return 0;
    const int maxLength = 1 + data[0] % 255;
    const bool upperCase = data[1] & 1;
    // With the closing Enter, no more than the line's receive buffer takes.
    std::string keys(FuzzKit::Text(data + 2, std::min<size_t>(size - 2, 4095)));
    keys.push_back('\r');
    FuzzKit::StartRemoteCall();
    FuzzKit::TypeKeys(keys);
    for (const char key : keys) {
        if (key != '\r')
            continue;
        const std::string line = InputLine(maxLength, upperCase);
        Expect(static_cast<int>(line.size()) <= maxLength, "a line beyond its length");
        for (const char c : line) {
            const auto byte = static_cast<uint8_t>(c);
            Expect(byte < 128 && byte != 13 && byte != 8 && byte != 127, "a key the line ignores");
            Expect(!upperCase || c < 'a' || c > 'z', "a small letter in a capital line");
        }
        FuzzKit::TakeCallerOutput();
    }
    DropInfo.LocalMode = true;
    return 0;
}
