// The caller's line: standard input and output, a device, a descriptor the
// BBS hands over, or a telnet socket; the carrier and the bytes both ways.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "door/code_page.h"
#include "door/platform.h"
#include "door/platform_internal.h"
#include "door/telnet_line.h"

namespace Platform {

CallerLine Line;

void MakeLineRaw(int descriptor)
{
    termios mode{};
    if (tcgetattr(descriptor, &mode) != 0)
        return;
    cfmakeraw(&mode);
    mode.c_cflag |= CREAD | CLOCAL;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(descriptor, TCSANOW, &mode);
}

namespace {

// Writes all bytes to the caller, waiting in poll() for room and writing
// only what fits, so that a caller who stopped reading cannot hold the game
// past a hang-up signal by more than a second; false on failure or hang-up.
bool WriteToCaller(int descriptor, const uint8_t* data, size_t size)
{
    const int flags = fcntl(descriptor, F_GETFL);
    while (size > 0) {
        if (HangupSignal)
            return false;
        pollfd room{descriptor, POLLOUT, 0};
        const int ready = poll(&room, 1, 1000);
        if (ready <= 0)
            continue;
        if (room.revents & (POLLERR | POLLNVAL))
            return false;
        // Non-blocking for this one write only: the descriptor may be shared
        // with the BBS.
        if (flags >= 0 && !(flags & O_NONBLOCK))
            fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
        const ssize_t written = write(descriptor, data, size);
        const int error = errno;
        if (flags >= 0 && !(flags & O_NONBLOCK))
            fcntl(descriptor, F_SETFL, flags);
        if (written < 0) {
            if (error == EINTR || error == EAGAIN)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

void LoseCarrier() { Line.Carrier = false; }

bool WriteToTelnetPeer(const uint8_t* data, size_t size)
{
    return WriteToCaller(Line.WriteDescriptor, data, size);
}

} // namespace

namespace {

// Bytes as they came from the line, made into the caller's keys: telnet
// commands taken out, UTF-8 turned back into code page 437.
void TakeReceived(const uint8_t* bytes, size_t size)
{
    std::deque<uint8_t> utf8;
    std::deque<uint8_t>& keys = Line.Utf8 ? utf8 : Line.Input;
    if (Line.Kind == LineKind::Telnet)
        TelnetLine::Receive(bytes, size, &keys);
    else
        keys.insert(keys.end(), bytes, bytes + size);
    if (Line.Utf8) {
        const std::vector<uint8_t> flat(utf8.begin(), utf8.end());
        CodePage::DecodeUtf8(&Line.Decoder, flat.data(), flat.size(), &Line.Input);
    }
}

// Takes in whatever the line holds, without waiting; end of input, a
// hang-up or an error is a lost carrier.
void PollLine()
{
    if (!Line.Carrier)
        return;
    pollfd check{Line.ReadDescriptor, POLLIN, 0};
    int ready = poll(&check, 1, 0);
    if (ready < 0)
        return; // a signal; the next check looks again
    if (ready == 0)
        return;
    if (check.revents & POLLNVAL) {
        LoseCarrier();
        return;
    }
    if (check.revents & POLLIN) {
        uint8_t buffer[4096];
        const ssize_t got = read(Line.ReadDescriptor, buffer, sizeof buffer);
        if (got > 0) {
            TakeReceived(buffer, static_cast<size_t>(got));
            return;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        LoseCarrier();
        return;
    }
    if (check.revents & (POLLHUP | POLLERR))
        LoseCarrier();
}

// Looks at the carrier: the modem's DCD where the device has one, and a
// hang-up or the end of input on the descriptor.
void LookAtLine()
{
    if (Line.HasModemLines) {
        int status = 0;
        if (ioctl(Line.ReadDescriptor, TIOCMGET, &status) == 0 && !(status & TIOCM_CAR))
            LoseCarrier();
    }
    PollLine();
}

bool ParseDescriptor(const char* text, int* descriptor)
{
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    *descriptor = static_cast<int>(value);
    return fcntl(*descriptor, F_GETFD) != -1;
}

} // namespace

void FlushLine()
{
    if (Line.Output.empty())
        return;
    // Nothing more reaches a caller who has hung up.
    LookAtLine();
    if (!Line.Carrier) {
        Line.Output.clear();
        return;
    }
    const bool sent = Line.Kind == LineKind::Telnet
                          ? TelnetLine::Send(Line.Output.data(), Line.Output.size())
                          : WriteToCaller(Line.WriteDescriptor, Line.Output.data(), Line.Output.size());
    if (Line.Carrier && !sent)
        LoseCarrier();
    Line.Output.clear();
}

void OpenCallerLine(int portNumber)
{
    const std::string variable = "SABREWAKE_COM" + std::to_string(portNumber + 1);
    const char* setting = std::getenv(variable.c_str());
    std::string how = setting ? setting : "";
    Line = CallerLine{};
    Line.Carrier = true;

    if (how.empty() || how == "stdio") {
        Line.Kind = LineKind::Stdio;
        Line.ReadDescriptor = STDIN_FILENO;
        Line.WriteDescriptor = STDOUT_FILENO;
        Screen.Enabled = false;
    } else if (how.rfind("fd:", 0) == 0 || how.rfind("telnet:", 0) == 0) {
        const bool telnet = how[0] == 't';
        int descriptor = -1;
        if (!ParseDescriptor(how.c_str() + (telnet ? 7 : 3), &descriptor)) {
            Line.Carrier = false;
            return;
        }
        Line.Kind = telnet ? LineKind::Telnet : LineKind::Descriptor;
        Line.ReadDescriptor = descriptor;
        Line.WriteDescriptor = descriptor;
        if (descriptor == STDOUT_FILENO)
            Screen.Enabled = false;
        if (telnet)
            TelnetLine::Start(WriteToTelnetPeer);
    } else {
        const int descriptor = open(how.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (descriptor < 0) {
            Line.Carrier = false;
            return;
        }
        Line.Kind = LineKind::Device;
        Line.ReadDescriptor = descriptor;
        Line.WriteDescriptor = descriptor;
    }

    const char* charset = std::getenv("SABREWAKE_CHARSET");
    Line.Utf8 = charset && (strcasecmp(charset, "utf8") == 0 || strcasecmp(charset, "utf-8") == 0) &&
                CodePage::Utf8Available();

    if (isatty(Line.ReadDescriptor)) {
        Line.Terminal.Save(Line.ReadDescriptor);
        MakeLineRaw(Line.ReadDescriptor);
        int status = 0;
        Line.HasModemLines = ioctl(Line.ReadDescriptor, TIOCMGET, &status) == 0;
    }
}

bool CallerLineIsStdio() { return Line.Kind == LineKind::Stdio; }

bool CarrierPresent()
{
    if (!Line.Carrier)
        return false;
    // Held-back output is sent only after a look at the line (FlushLine), so
    // within a screen a hang-up is still found before anything more reaches
    // the caller; the line is looked at here while nothing is held back.
    if (Line.Output.empty())
        LookAtLine();
    return Line.Carrier;
}

bool CallerByteReady()
{
    if (Line.Input.empty())
        PollLine();
    return !Line.Input.empty();
}

uint8_t ReadCallerByte()
{
    if (Line.Input.empty())
        return 0;
    const uint8_t byte = Line.Input.front();
    Line.Input.pop_front();
    return byte;
}

bool WriteCallerByte(uint8_t byte)
{
    WriteCallerBytes(&byte, 1);
    return Line.Carrier;
}

size_t WriteCallerBytes(const uint8_t* bytes, size_t size)
{
    if (!Line.Carrier)
        return size;
    size_t taken = 0;
    if (!Line.Utf8) {
        taken = std::min(size, HoldBack - std::min(HoldBack, Line.Output.size()));
        Line.Output.Append(bytes, taken);
    } else {
        while (taken < size && Line.Output.size() < HoldBack) {
            const uint8_t byte = bytes[taken++];
            if (byte >= 128)
                Line.Output.Append(CodePage::Utf8Of(byte));
            else
                Line.Output.push_back(byte);
        }
    }
    if (Line.Output.size() >= HoldBack)
        FlushLine();
    return taken;
}

} // namespace Platform
