#include "sabrnode/wrong_passwords.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "common/letter_case.h"
#include "sabrnode/call_log.h"
#include "sabrnode/caller_link.h"

namespace {

// One name's recent tries, at the times they were checked or are to be.
struct Tries {
    std::array<int64_t, TriesBeforeDelay> Times{}; // the last tries, Times[Next] the oldest
    int Next = 0;
    int Count = 0;  // tries in Times, up to TriesBeforeDelay
    int Delays = 0; // tries spaced out so far; 0: not yet
    int64_t LastTryMs() const { return Times[(Next + TriesBeforeDelay - 1) % TriesBeforeDelay]; }
    // Five tries within the last ten minutes space out the next ones; once
    // that has begun, it goes on until the name is forgotten.
    bool SpacedOut(int64_t nowMs) const
    {
        return Delays > 0 || (Count == TriesBeforeDelay && nowMs - Times[Next] < TryWindowMs);
    }
};

// In the node: the names with tries in the last ten minutes, by the name in
// capitals.
std::unordered_map<std::string, Tries> Watched;

// Makes room for one more name: the names whose last try is ten minutes old
// are forgotten, and if that was not enough the one least worth keeping
// goes (one whose tries are not spaced out before one whose are; of those
// the one tried longest ago).
void MakeRoom(int64_t nowMs)
{
    if (Watched.size() < MostWatchedNames)
        return;
    std::erase_if(Watched, [nowMs](const auto& entry) { return nowMs - entry.second.LastTryMs() >= TryWindowMs; });
    if (Watched.size() < MostWatchedNames)
        return;
    const auto least = std::min_element(Watched.begin(), Watched.end(), [nowMs](const auto& a, const auto& b) {
        const bool aSpaced = a.second.SpacedOut(nowMs);
        const bool bSpaced = b.second.SpacedOut(nowMs);
        return aSpaced != bSpaced ? !aSpaced : a.second.LastTryMs() < b.second.LastTryMs();
    });
    Watched.erase(least);
}

} // namespace

PasswordTry TakePasswordTry(std::string_view name, int64_t nowMs, int64_t mostWaitMs)
{
    auto found = Watched.find(UpperString(name));
    if (found != Watched.end() && nowMs - found->second.LastTryMs() >= TryWindowMs) {
        Watched.erase(found);
        found = Watched.end();
    }
    if (found == Watched.end()) {
        MakeRoom(nowMs);
        found = Watched.emplace(UpperString(name), Tries{}).first;
    }
    Tries& tries = found->second;
    // A spaced-out try waits its delay after its asking or after the try
    // before it, whichever is later.
    int64_t at = nowMs;
    const bool spaced = tries.SpacedOut(nowMs);
    if (spaced)
        at = std::max(nowMs, tries.LastTryMs()) + std::min(LongestDelayMs, FirstDelayMs << std::min(tries.Delays, 20));
    if (at - nowMs > mostWaitMs)
        return {at - nowMs, false};
    tries.Times[tries.Next] = at;
    tries.Next = (tries.Next + 1) % TriesBeforeDelay;
    tries.Count = std::min(tries.Count + 1, TriesBeforeDelay);
    tries.Delays += spaced ? 1 : 0;
    return {at - nowMs, true};
}

void ForgetWrongPasswords(std::string_view name) { Watched.erase(UpperString(name)); }

size_t WatchedNames() { return Watched.size(); }

bool AskForPasswordTry(std::string_view name, int64_t deadlineMs, PasswordTry* answer)
{
    SendToNode(PasswordTryKind, std::to_string(std::max<int64_t>(0, deadlineMs - NowMs())) + ":" + std::string(name));
    std::string reply;
    if (!AwaitNodeReply(deadlineMs, &reply) || reply.empty() ||
        (reply[0] != TryTakenKind && reply[0] != TryRefusedKind))
        return false;
    answer->Taken = reply[0] == TryTakenKind;
    answer->WaitMs = std::strtoll(reply.c_str() + 1, nullptr, 10);
    return true;
}

void TellRightPassword(std::string_view name) { SendToNode(RightPasswordKind, name); }
