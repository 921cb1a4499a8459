// How long a key takes from the caller to the game's echo and back: once
// with the game's line a pseudo-terminal held directly, once through
// sabrnode over loopback telnet, and once through sabrnode's web port as
// the browser page sends it (a WebSocket text message; the echo comes back
// as a binary one). The differences are what the front end and its web
// front add. Run build/node_bench; the counter "per_key" is one round trip.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/kit/call_driver.h"
#include "tests/kit/call_flow.h"
#include "tests/kit/game_files.h"
#include "tests/kit/node_driver.h"

namespace {

using namespace kit;

// Types a letter and erases it again at the alias prompt: two keys, each
// waited for until its echo has come back.
template <typename Client> void TypeAndErase(benchmark::State& state, Client& line)
{
    for (auto _ : state) {
        line.Type("a");
        line.WaitFor("A");
        line.Type("\b");
        line.WaitFor("\b \b");
        if (!line.FirstMiss().empty()) {
            state.SkipWithError(("did not see \"" + line.FirstMiss() + "\"").c_str());
            break;
        }
    }
    state.counters["per_key"] =
        benchmark::Counter(static_cast<double>(2 * state.iterations()), benchmark::Counter::kIsRate |
                                                                            benchmark::Counter::kInvert);
}

void KeyRoundTripDirect(benchmark::State& state)
{
    GameDirectory dir;
    DropFileFields caller;
    caller.Graphics = "0";
    dir.Write("DORINFO1.DEF", DropFile(caller));
    Call game(dir, CallOptions{});
    game.WaitFor(TitlePrompt);
    game.Type("\r");
    game.WaitFor(AliasPrompt);
    if (!game.FirstMiss().empty()) {
        state.SkipWithError(("did not see \"" + game.FirstMiss() + "\"").c_str());
        return;
    }
    TypeAndErase(state, game);
}

void KeyRoundTripThroughSabrnode(benchmark::State& state)
{
    GameDirectory dir;
    Node node(dir);
    if (node.Port() == 0) {
        state.SkipWithError("sabrnode did not start");
        return;
    }
    RawCaller line(node.Port());
    const std::vector<std::pair<std::string, std::string>> logon = {
        {"First name: ", "John\r"},       {"Last name: ", "Smith\r"},      {"(y/N) ", "y"},
        {"characters): ", "doubloons\r"}, {"again: ", "doubloons\r"},      {AnsiQuestion, "n"},
        {Utf8Question, "n"},              {TitlePrompt, "\r"},
    };
    for (const auto& [prompt, answer] : logon) {
        line.WaitFor(prompt);
        line.Type(answer);
    }
    line.WaitFor(AliasPrompt);
    if (!line.FirstMiss().empty()) {
        state.SkipWithError(("did not see \"" + line.FirstMiss() + "\"").c_str());
        return;
    }
    TypeAndErase(state, line);
}

// The browser's way: the same logon without the terminal questions.
void KeyRoundTripThroughTheWebPort(benchmark::State& state)
{
    GameDirectory dir;
    Node node(dir, {"--web-port", "0"});
    if (node.WebPort() == 0) {
        state.SkipWithError("sabrnode did not start its web port");
        return;
    }
    WebCaller browser(node.WebPort());
    Register(browser, {.Browser = true});
    browser.WaitFor(TitlePrompt);
    browser.Type("\r");
    browser.WaitFor(AliasPrompt);
    if (!browser.FirstMiss().empty()) {
        state.SkipWithError(("did not see \"" + browser.FirstMiss() + "\"").c_str());
        return;
    }
    TypeAndErase(state, browser);
}

BENCHMARK(KeyRoundTripDirect)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(KeyRoundTripThroughSabrnode)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(KeyRoundTripThroughTheWebPort)->Unit(benchmark::kMicrosecond)->MinTime(2.0)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
