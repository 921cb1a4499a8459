// The X-Forwarded-For header a browser caller's request brings through the
// sysop's reverse proxy, as the web front reads it: no address, or one in
// the node's own form, which reads back as itself.
#include "sabrnode/caller_address.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string header(reinterpret_cast<const char*>(data), size);
    const std::string address = ForwardedAddress(header);
    if (address.empty())
        return 0;
    Expect(CallerAddress(address) == address, "an address that does not read back as itself");
    Expect(address.find_first_of(" ,\t") == std::string::npos, "an address with a blank or a comma");
    Expect(address.size() < 46, "an address longer than any");
    return 0;
}
