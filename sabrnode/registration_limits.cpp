#include "sabrnode/registration_limits.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>

#include "sabrnode/call_log.h"
#include "sabrnode/caller_link.h"
#include "sabrnode/node_config.h"

namespace {

// The times of the registrations within the last hour, oldest first.
using Times = std::deque<int64_t>;

std::unordered_map<std::string, Times> ByAddress;
Times Everywhere;

void ForgetOld(Times* times, int64_t nowMs)
{
    while (!times->empty() && nowMs - times->front() >= RegistrationWindowMs)
        times->pop_front();
}

bool Full(const Times& times, int limit) { return limit > 0 && times.size() >= static_cast<size_t>(limit); }

// Makes room for one more address: those with nothing in the last hour go
// first, then the one whose newest registration is oldest.
void MakeRoom(int64_t nowMs)
{
    if (ByAddress.size() < MostWatchedAddresses)
        return;
    std::erase_if(ByAddress, [nowMs](const auto& entry) {
        return entry.second.empty() || nowMs - entry.second.back() >= RegistrationWindowMs;
    });
    if (ByAddress.size() < MostWatchedAddresses)
        return;
    ByAddress.erase(std::min_element(ByAddress.begin(), ByAddress.end(), [](const auto& a, const auto& b) {
        return a.second.back() < b.second.back();
    }));
}

} // namespace

RegistrationLimit AskRegistration(std::string_view address, int64_t nowMs, bool take)
{
    ForgetOld(&Everywhere, nowMs);
    const std::string key(address);
    auto found = ByAddress.find(key);
    if (found != ByAddress.end()) {
        ForgetOld(&found->second, nowMs);
        if (found->second.empty()) {
            ByAddress.erase(found);
            found = ByAddress.end();
        }
    }
    if (found != ByAddress.end() && Full(found->second, Config.RegistrationsPerAddress))
        return RegistrationLimit::AddressFull;
    if (Full(Everywhere, Config.RegistrationsPerHour))
        return RegistrationLimit::NodeFull;
    if (take) {
        if (found == ByAddress.end()) {
            MakeRoom(nowMs);
            found = ByAddress.emplace(key, Times{}).first;
        }
        found->second.push_back(nowMs);
        Everywhere.push_back(nowMs);
        // Only as many as a limit looks at are kept.
        if (found->second.size() > static_cast<size_t>(std::max(Config.RegistrationsPerAddress, 1)))
            found->second.pop_front();
        if (Everywhere.size() > static_cast<size_t>(std::max(Config.RegistrationsPerHour, 1)))
            Everywhere.pop_front();
    }
    return RegistrationLimit::Free;
}

size_t WatchedAddresses() { return ByAddress.size(); }

RegistrationLimit AskNodeForRegistration(bool take, int64_t deadlineMs)
{
    SendToNode(take ? RegistrationTakeKind : RegistrationCheckKind, "?");
    std::string reply;
    if (!AwaitNodeReply(deadlineMs, &reply) || reply.size() < 2 || reply[0] != RegistrationAnswerKind)
        return RegistrationLimit::NodeFull;
    switch (reply[1]) {
    case '0': return RegistrationLimit::Free;
    case '1': return RegistrationLimit::AddressFull;
    default: return RegistrationLimit::NodeFull;
    }
}
