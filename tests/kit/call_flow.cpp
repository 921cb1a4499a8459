/*
 * Walks a call from the title to the command prompt, and from there to its exit code, purely by
 * waiting for texts and typing keys. CallToMenu leaves the call just past the menu prompt, where
 * QuitFromMenu takes over.
 */
#include "tests/kit/call_flow.h"

#include <unistd.h>

#include "tests/kit/game_files.h"

namespace kit {

std::unique_ptr<Call> CallToMenu(const GameDirectory& directory, CallOptions options, std::string* upToMenu)
{
    if (options.FakeTime.empty())
        options.FakeTime = FrozenClock;
    auto call = std::make_unique<Call>(directory, options);
    call->WaitFor(TitlePrompt);
    call->Type("\r");
    std::string seen;
    for (;;) {
        // Either the lottery's question or the menu comes first.
        const std::string& all = call->Caller().empty() ? call->Local() : call->Caller();
        // These searches start at the first byte received and consume nothing. Only the WaitFor
        // calls below move the mark, so seen joins both stretches up to the menu prompt without a
        // gap.
        const size_t lottery = all.find(LotteryQuestion);
        const size_t menu = all.find(MenuPrompt);
        if (lottery != std::string::npos && (menu == std::string::npos || lottery < menu)) {
            seen += call->WaitFor(LotteryQuestion);
            call->Type("n");
            seen += call->WaitFor(MenuPrompt);
            break;
        }
        if (menu != std::string::npos) {
            seen += call->WaitFor(MenuPrompt);
            break;
        }
        if (!call->Running()) {
            Fail("the call ended before the menu");
            break;
        }
        usleep(10000);
    }
    if (upToMenu)
        *upToMenu = seen;
    return call;
}

int QuitFromMenu(Call& call)
{
    call.Type("q");
    call.WaitFor(TopTenQuestion);
    call.Type("n");
    return call.Wait();
}

} // namespace kit
