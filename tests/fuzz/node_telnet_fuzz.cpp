// sabrnode's telnet decoder, fed in two pieces: a line feed never is a key
// (a lone one, or one after CR, is Enter), and nothing is lost on the way
// back.
#include "sabrnode/telnet_session.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TelnetSession session;
    StartTelnet(&session);
    const size_t split = std::min<size_t>(data[0], size - 1) + 1;
    TelnetReceive(&session, data + 1, split - 1);
    TelnetReceive(&session, data + split, size - split);
    Expect(session.Keys.size() <= size, "more keys than bytes");
    Expect(session.Keys.find('\n') == std::string::npos, "a line feed as a key");
    const std::string keys = session.Keys;
    session.ToPeer.clear();
    TelnetSend(&session, keys);
    Expect(session.ToPeer.size() >= keys.size(), "bytes lost on the way out");
    StopTelnet(&session);
    return 0;
}
