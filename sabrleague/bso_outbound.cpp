#include "sabrleague/bso_outbound.h"

#include <cstdio>
#include <vector>

#include "platform/checked_files.h"
#include "platform/platform.h"

namespace {

std::string Hex(int value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*x", digits, value);
    return text;
}

// How long the busy flag is waited for: a session on a slow line is over
// in far less.
constexpr int BusyTries = 60;
constexpr int BusyPauseMs = 500;

std::string AbsolutePath(const std::string& path)
{
    if (!path.empty() && path[0] == '/')
        return path;
    std::string full;
    if (int error = Platform::FullPath(path, &full))
        FailFileOperation(error);
    return full;
}

bool Exists(const std::string& path)
{
    bool exists = false;
    if (int error = Platform::FileExists(path, &exists))
        FailFileOperation(error);
    return exists;
}

} // namespace

std::string OutboundDirectoryFor(const LeagueSettings& settings, const FtnAddress& address)
{
    std::string directory = settings.Outbound;
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    if (address.Zone != settings.OutboundZone)
        directory += "." + Hex(address.Zone, 3);
    return AbsolutePath(directory);
}

bool AttachFile(const LeagueSettings& settings, const FtnAddress& to, const std::string& name,
                const std::string& contents, bool (*superseded)(const std::string& name), std::string* problem)
{
    const std::string directory = OutboundDirectoryFor(settings, to);
    if (int error = Platform::MakeDirectory(directory))
        FailFileOperation(error);
    const std::string base = directory + "/" + Hex(to.Net, 4) + Hex(to.Node, 4);
    const std::string busy = base + ".bsy";
    bool taken = false;
    for (int attempt = 0; attempt < BusyTries; ++attempt) {
        if (int error = Platform::CreateNewFile(busy, &taken))
            FailFileOperation(error);
        if (taken)
            break;
        Platform::PauseMilliseconds(BusyPauseMs);
    }
    if (!taken) {
        *problem = "the outbound of " + AddressText(to) + " stays busy (" + busy + ")";
        return false;
    }
    const std::string path = directory + "/" + name;
    WriteWholeFile(path, contents);
    const std::string list = base + ".flo";
    const std::string line = "^" + path;
    std::vector<std::string> lines;
    if (Exists(list))
        lines = ReadTextLines(list, 4096);
    // An entry not yet sent ("~" marks one sent) of an earlier file of ours
    // in this directory goes, and its file with it.
    std::erase_if(lines, [&](const std::string& entry) {
        const std::string file = entry.starts_with("^") ? entry.substr(1) : entry;
        const size_t slash = file.rfind('/');
        if (slash == std::string::npos || file.substr(0, slash) != directory || !superseded(file.substr(slash + 1)))
            return false;
        if (file != path && Exists(file)) {
            if (int error = Platform::DeleteFile(file))
                FailFileOperation(error);
        }
        return true;
    });
    lines.push_back(line);
    // The mailer's lists end their lines as the system does.
    std::string text;
    for (const std::string& entry : lines)
        text += entry + "\n";
    WriteWholeFile(list, text);
    if (int error = Platform::DeleteFile(busy))
        FailFileOperation(error);
    return true;
}
