// sabrnode's settings file: any file is taken or refused with a message,
// and what is taken is within each setting's range.
#include "common/printable_name.h"
#include "sabrnode/caller_address.h"
#include "sabrnode/node_config.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::WriteFile("sabrnode.conf", FuzzKit::Text(data, size));
    Config = NodeConfig{};
    std::string message;
    if (!ApplyConfigFile("sabrnode.conf", &message)) {
        Expect(!message.empty(), "a refusal without a message");
        return 0;
    }
    Expect(Config.Port >= 0 && Config.Port <= 65535, "a port out of range");
    Expect(Config.Lines >= 1 && Config.Lines <= 99, "lines out of range");
    Expect(Config.SecurityLevel >= 0 && Config.SecurityLevel < 32000, "a security level at the cheat level");
    Expect(Config.MinutesPerCall >= 1 && Config.MinutesPerCall <= 1440, "minutes out of range");
    Expect(Config.LinesPerAddress >= 0 && Config.LinesPerAddress <= 99, "lines per address out of range");
    Expect(Config.WebProxy.empty() || CallerAddress(Config.WebProxy) == Config.WebProxy,
           "a web proxy that is no address");
    Expect(PrintableName(Config.BbsName) == Config.BbsName && PrintableName(Config.SysopName) == Config.SysopName,
           "a drop-file line with a control character");
    CheckNodeConfig(&message);
    return 0;
}
