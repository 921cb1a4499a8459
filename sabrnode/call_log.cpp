#include "sabrnode/call_log.h"

#include <cerrno>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "sabrnode/caller_link.h"
#include "sabrnode/node_config.h"

namespace {

// The channel to the node process in a line process; -1 in the node itself.
int Channel = -1;

void WriteFully(int descriptor, std::string_view bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(descriptor, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            // Other errors end the attempt, and the callers are not told.
            return;
        }
        // write may take only part of the bytes; the loop goes on from there.
        done += static_cast<size_t>(written);
    }
}

std::string Stamped(std::string_view text)
{
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &local);
    return stamp + std::string(text);
}

void Log(char kind, std::string_view text)
{
    const std::string line = Stamped(text);
    if (Channel >= 0)
        SendToNode(kind, line);
    else
        WriteLogLine(line);
}

} // namespace

void LogNodeEvent(std::string_view text) { Log(LogLineKind, text); }
void LogCallEnd(std::string_view text) { Log(CallEndKind, text); }

void SendLogThrough(int descriptor) { Channel = descriptor; }
int NodeChannel() { return Channel; }

void SendToNode(char kind, std::string_view text)
{
    if (Channel >= 0)
        WriteFully(Channel, std::string(1, kind) + std::string(text) + "\n");
}

bool AwaitNodeReply(int64_t deadlineMs, std::string* reply)
{
    reply->clear();
    while (reply->empty() || reply->back() != '\n') {
        const int64_t left = deadlineMs - NowMs();
        if (left <= 0)
            return false;
        pollfd check{Channel, POLLIN, 0};
        if (poll(&check, 1, static_cast<int>(left)) <= 0)
            continue; // a signal or the deadline, which the loop sees
        char buffer[64];
        const ssize_t got = read(Channel, buffer, sizeof buffer);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
            return false;
        if (got > 0)
            reply->append(buffer, static_cast<size_t>(got));
    }
    reply->pop_back();
    return true;
}

void WriteLogLine(std::string_view line)
{
    const std::string text = std::string(line) + "\n";
    // One write with O_APPEND, so that a second node on the same log cannot
    // split a line.
    // The file is opened by name for each line, so a log moved away by the
    // rotation below (or by logrotate) is followed at once by a new one.
    const std::string path = CallLogPath();
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0640);
    if (descriptor >= 0) {
        WriteFully(descriptor, text);
        struct stat written {};
        if (Config.LogKib > 0 && fstat(descriptor, &written) == 0 && written.st_size >= Config.LogKib * 1024LL)
            rename(path.c_str(), (path + ".1").c_str());
        close(descriptor);
    }
    WriteFully(STDOUT_FILENO, text);
}

std::string LoggedName(std::string_view name)
{
    std::string shown = "\"";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // A quote inside the name also becomes "?", so the outer quotes stay the only ones, and a
        // line feed cannot split the log line.
        shown.push_back(byte >= 32 && byte < 127 && c != '"' ? c : '?');
    }
    return shown + "\"";
}
