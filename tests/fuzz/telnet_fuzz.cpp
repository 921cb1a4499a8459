// The one telnet decoder, as the door's line and as sabrnode use it: the
// first byte's low bits choose the modes, its high bits where the rest is
// cut in two. Commands never become keys, a lone line feed is no key where
// it is Return, the terminal type stays within its length and in lower case,
// and nothing is lost on the way back.
#include "platform/telnet_line.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const TelnetModes modes{.OfferCharacterMode = (data[0] & 1) != 0,
                            .OfferBinary = (data[0] & 2) != 0,
                            .AskTerminalType = (data[0] & 4) != 0,
                            .LoneLineFeedIsReturn = (data[0] & 8) != 0};
    const size_t split = std::min<size_t>(static_cast<size_t>(data[0] >> 4) * 8, size - 1) + 1;
    TelnetSession session;
    StartTelnet(&session, modes);
    TelnetReceive(&session, data + 1, split - 1);
    TelnetReceive(&session, data + split, size - split);
    Expect(session.Keys.size() <= size, "more keys than bytes");
    Expect(!modes.LoneLineFeedIsReturn || session.Keys.find('\n') == std::string::npos, "a line feed as a key");
    Expect(session.TerminalType.size() <= LongestTerminalType, "a terminal type beyond its length");
    for (const char c : session.TerminalType)
        Expect(c < 'A' || c > 'Z', "a terminal type not in lower case");
    const std::string keys = session.Keys;
    session.ToPeer.clear();
    TelnetSend(&session, keys);
    Expect(session.ToPeer.size() >= keys.size(), "bytes lost on the way out");
    StopTelnet(&session);
    return 0;
}
