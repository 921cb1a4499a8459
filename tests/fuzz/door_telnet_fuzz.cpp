// The door's telnet decoder (SABREWAKE_COMn=telnet:N), fed in two pieces,
// and its encoder: no fault whatever the peer sends.
#include <deque>
#include <vector>

#include "door/telnet_line.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

namespace {

std::string Answers;

bool TakeAnswer(const uint8_t* data, size_t size)
{
    Answers.append(reinterpret_cast<const char*>(data), size);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    TelnetLine::Start(TakeAnswer);
    Answers.clear();
    const size_t split = std::min<size_t>(data[0], size - 1) + 1;
    std::deque<uint8_t> keys;
    TelnetLine::Receive(data + 1, split - 1, &keys);
    TelnetLine::Receive(data + split, size - split, &keys);
    Expect(keys.size() <= size, "more keys than bytes");
    const std::vector<uint8_t> flat(keys.begin(), keys.end());
    TelnetLine::Send(flat.data(), flat.size());
    TelnetLine::Stop();
    return 0;
}
