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
#include <sys/stat.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"
#include "platform/telnet_line.h"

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

// Hands the telnet session's bytes for the peer to the line.
bool SendToTelnetPeer()
{
    std::string& out = Line.Telnet.ToPeer;
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    const bool sent = out.empty() || WriteToCaller(Line.WriteDescriptor, bytes, out.size());
    out.clear();
    return sent;
}

} // namespace

namespace {

// How many reads one look at the line makes at most. A flood is taken in
// and lost at this rate while the receive buffer is full, so that once it
// stops it costs the game at most the buffer's worth of keys, and no one
// look runs on for as long as the flood lasts.
constexpr int ReadsPerLook = 16;

// Bytes as they came from the line, made into the caller's keys: telnet
// commands taken out, UTF-8 turned back into code page 437, and the LF or
// NUL that a client sends after CR for Enter dropped (the telnet decoder
// drops it itself), so that Enter is one key however it comes. Keys that do
// not fit into the receive buffer are lost.
void TakeReceived(const uint8_t* bytes, size_t size)
{
    std::string telnetKeys;
    if (Line.Kind == LineKind::Telnet) {
        TelnetReceive(&Line.Telnet, bytes, size);
        if (!SendToTelnetPeer() && Line.Carrier)
            LoseCarrier();
        telnetKeys.swap(Line.Telnet.Keys);
        bytes = reinterpret_cast<const uint8_t*>(telnetKeys.data());
        size = telnetKeys.size();
    }
    std::deque<uint8_t> keys;
    if (Line.Utf8)
        CodePage::DecodeUtf8(&Line.Decoder, bytes, size, &keys);
    else
        keys.assign(bytes, bytes + size);
    const bool dropAfterCr = Line.Kind != LineKind::Telnet;
    for (const uint8_t key : keys) {
        if (dropAfterCr && Line.AfterCr && (key == '\n' || key == 0)) {
            Line.AfterCr = false;
            continue;
        }
        Line.AfterCr = key == '\r';
        Line.Input.Put(key);
    }
}

// Takes in whatever the line holds, without waiting, a receive buffer's
// worth at a time; end of input, a hang-up or an error is a lost carrier.
void PollLine()
{
    for (int reads = 0; reads < ReadsPerLook && Line.Carrier; ++reads) {
        pollfd check{Line.ReadDescriptor, POLLIN, 0};
        if (poll(&check, 1, 0) <= 0)
            return; // nothing waits, or a signal: the next check looks again
        if (check.revents & POLLNVAL) {
            LoseCarrier();
            return;
        }
        if (!(check.revents & POLLIN)) {
            if (check.revents & (POLLHUP | POLLERR))
                LoseCarrier();
            return;
        }
        uint8_t buffer[ReceiveBuffer::Capacity];
        const ssize_t got = read(Line.ReadDescriptor, buffer, sizeof buffer);
        if (got > 0) {
            TakeReceived(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        LoseCarrier();
        return;
    }
}

// True when the two descriptors lead to one open file, device or socket.
bool SameFile(int first, int second)
{
    struct stat one {};
    struct stat other {};
    if (fstat(first, &one) != 0 || fstat(second, &other) != 0)
        return false;
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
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
    return DescriptorIsOpen(*descriptor);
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
    bool sent;
    if (Line.Kind == LineKind::Telnet) {
        TelnetSend(&Line.Telnet,
                   std::string_view(reinterpret_cast<const char*>(Line.Output.data()), Line.Output.size()));
        sent = SendToTelnetPeer();
    } else {
        sent = WriteToCaller(Line.WriteDescriptor, Line.Output.data(), Line.Output.size());
    }
    if (Line.Carrier && !sent)
        LoseCarrier();
    Line.Output.clear();
}

bool DescriptorIsOpen(int descriptor) { return descriptor >= 0 && fcntl(descriptor, F_GETFD) != -1; }

std::string PortSetting(int portNumber)
{
    const std::string variable = "SABREWAKE_COM" + std::to_string(portNumber + 1);
    const char* setting = std::getenv(variable.c_str());
    return setting ? setting : "";
}

void OpenCallerLine(std::string_view setting, TelnetOffers offers)
{
    const std::string how(setting);
    Line = CallerLine{};
    Line.Carrier = true;

    if (how.empty() || how == "stdio") {
        Line.Kind = LineKind::Stdio;
        Line.ReadDescriptor = STDIN_FILENO;
        Line.WriteDescriptor = STDOUT_FILENO;
        StandardOutputIsTheLine();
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
        if (telnet) {
            // A client that nobody has negotiated with stays in line mode
            // and echoes each key itself, unless the door offers to.
            StartTelnet(&Line.Telnet, {.OfferCharacterMode = offers == TelnetOffers::Made});
            SendToTelnetPeer();
        }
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

    // The local copy of the call never goes to the caller's line itself.
    if (SameFile(STDOUT_FILENO, Line.WriteDescriptor))
        StandardOutputIsTheLine();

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

bool LocalScreenIsStandardOutput() { return Screen.Enabled && Screen.DiagnosticsOnOutput; }

bool StandardErrorIsTheSysops()
{
    struct stat info {};
    if (fstat(STDERR_FILENO, &info) != 0)
        return false;
    if (S_ISREG(info.st_mode))
        return true;
    if (!isatty(STDERR_FILENO))
        return false;
    if (Line.Kind == LineKind::None)
        return !SameFile(STDERR_FILENO, STDIN_FILENO) && !SameFile(STDERR_FILENO, STDOUT_FILENO);
    return !SameFile(STDERR_FILENO, Line.ReadDescriptor) && !SameFile(STDERR_FILENO, Line.WriteDescriptor);
}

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
    if (Line.Input.Empty())
        PollLine();
    return !Line.Input.Empty();
}

uint8_t ReadCallerByte() { return Line.Input.Empty() ? 0 : Line.Input.Take(); }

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
