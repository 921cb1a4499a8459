#include "sabrleague/league_file.h"

#include "common/letter_case.h"

namespace {

bool ParseNumber(const std::string& text, int low, int high, int* value)
{
    if (text.empty() || text.size() > 9)
        return false;
    int result = 0;
    for (char digit : text) {
        if (digit < '0' || digit > '9')
            return false;
        result = result * 10 + (digit - '0');
    }
    if (result < low || result > high)
        return false;
    *value = result;
    return true;
}

// The first word of the line and the rest without the blanks around it.
void SplitKey(const std::string& line, std::string* key, std::string* rest)
{
    const size_t start = line.find_first_not_of(" \t");
    const size_t end = line.find_first_of(" \t", start);
    *key = start == std::string::npos ? "" : line.substr(start, end - start);
    const size_t restStart = end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", end);
    *rest = restStart == std::string::npos ? "" : line.substr(restStart);
    while (!rest->empty() && (rest->back() == ' ' || rest->back() == '\t'))
        rest->pop_back();
}

} // namespace

bool ParseAddress(const std::string& text, FtnAddress* address)
{
    const std::string plain = text.substr(0, text.find('@'));
    const size_t colon = plain.find(':');
    const size_t slash = plain.find('/');
    if (colon == std::string::npos || slash == std::string::npos || slash < colon)
        return false;
    FtnAddress parsed;
    if (!ParseNumber(plain.substr(0, colon), 1, 4095, &parsed.Zone) ||
        !ParseNumber(plain.substr(colon + 1, slash - colon - 1), 0, 65535, &parsed.Net) ||
        !ParseNumber(plain.substr(slash + 1), 0, 65535, &parsed.Node))
        return false;
    *address = parsed;
    return true;
}

std::string AddressText(const FtnAddress& address)
{
    return std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" + std::to_string(address.Node);
}

bool ParseLeagueFile(const std::vector<std::string>& lines, LeagueSettings* settings, std::string* problem)
{
    *settings = LeagueSettings{};
    bool haveBoard = false;
    bool haveCoordinator = false;
    bool haveZone = false;
    auto fail = [&](size_t index, const std::string& what) {
        *problem = "line " + std::to_string(index + 1) + ": " + what;
        return false;
    };
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string key;
        std::string rest;
        SplitKey(lines[i], &key, &rest);
        if (key.empty() || key[0] == '#' || key[0] == ';')
            continue;
        key = UpperString(key);
        if (key == "LEAGUE") {
            if (rest.empty() || rest.size() > 40)
                return fail(i, "the league's name must be 1 to 40 characters");
            settings->Name = rest;
        } else if (key == "BOARD") {
            std::string address;
            std::string name;
            SplitKey(rest, &address, &name);
            if (!ParseAddress(address, &settings->Board))
                return fail(i, "\"" + address + "\" is no address of the form zone:net/node");
            if (name.empty() || name.size() > 40)
                return fail(i, "the board's name must be 1 to 40 characters");
            settings->BoardName = name;
            haveBoard = true;
        } else if (key == "COORDINATOR") {
            if (!ParseAddress(rest, &settings->Coordinator))
                return fail(i, "\"" + rest + "\" is no address of the form zone:net/node");
            haveCoordinator = true;
        } else if (key == "SECRET") {
            if (rest.size() < MinSecretLength)
                return fail(i, "a secret must be at least " + std::to_string(MinSecretLength) + " characters");
            settings->Secret = rest;
        } else if (key == "MEMBER") {
            std::string address;
            LeagueMember member;
            SplitKey(rest, &address, &member.Secret);
            if (!ParseAddress(address, &member.Address))
                return fail(i, "\"" + address + "\" is no address of the form zone:net/node");
            if (member.Secret.size() < MinSecretLength)
                return fail(i, "a secret must be at least " + std::to_string(MinSecretLength) + " characters");
            for (const LeagueMember& other : settings->Members) {
                if (other.Address == member.Address)
                    return fail(i, AddressText(member.Address) + " is a member twice");
            }
            settings->Members.push_back(member);
        } else if (key == "OUTBOUND") {
            settings->Outbound = rest;
        } else if (key == "ZONE") {
            if (!ParseNumber(rest, 1, 4095, &settings->OutboundZone))
                return fail(i, "the outbound's zone must be a number from 1 to 4095");
            haveZone = true;
        } else if (key == "INBOUND") {
            settings->Inbound = rest;
        } else if (key == "REFUSED") {
            settings->Refused = rest;
        } else if (key == "CAPTAINS") {
            if (!ParseNumber(rest, 0, MaxCaptains, &settings->Captains))
                return fail(i, "captains must be a number from 0 (all who score) to " + std::to_string(MaxCaptains));
        } else {
            return fail(i, "unknown setting \"" + key + "\"");
        }
    }
    auto missing = [&](const std::string& what) {
        *problem = "no " + what + " line";
        return false;
    };
    if (settings->Name.empty())
        return missing("League");
    if (!haveBoard)
        return missing("Board");
    if (!haveCoordinator)
        return missing("Coordinator");
    if (settings->Outbound.empty())
        return missing("Outbound");
    if (settings->Inbound.empty())
        return missing("Inbound");
    if (settings->IsCoordinator()) {
        if (settings->Members.empty())
            return missing("Member");
    } else {
        if (settings->Secret.empty())
            return missing("Secret");
        if (!settings->Members.empty()) {
            *problem = "Member lines belong in the coordinator's league file only";
            return false;
        }
    }
    if (!haveZone)
        settings->OutboundZone = settings->Board.Zone;
    if (settings->Refused.empty())
        settings->Refused = settings->Inbound + "/refused";
    return true;
}

std::string SecretSharedWith(const LeagueSettings& settings, const FtnAddress& address)
{
    if (!settings.IsCoordinator())
        return address == settings.Coordinator ? settings.Secret : "";
    for (const LeagueMember& member : settings.Members) {
        if (member.Address == address)
            return member.Secret;
    }
    return "";
}
