// The local keyboard: the sysop's keys during a call, from standard input or
// the local channel (with its requests), terminal escape sequences made into
// the PC's scan codes, and the console tool's keys.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace Platform {

LocalKeyboard Keyboard;

void MakeKeyboardRaw(int descriptor)
{
    termios mode{};
    if (tcgetattr(descriptor, &mode) != 0)
        return;
    mode.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    mode.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(descriptor, TCSANOW, &mode);
}

namespace {

// Cursor and function keys of a terminal, as the PC keyboard's scan codes.
struct EscapeKey {
    const char* Sequence; // after ESC
    int ScanCode;
};
const EscapeKey EscapeKeys[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"[H", 71},   {"[F", 79},
    {"OA", 72},   {"OB", 80},   {"OC", 77},   {"OD", 75},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[7~", 71},  {"[4~", 79},  {"[8~", 79},  {"[5~", 73},  {"[6~", 81},
    {"[2~", 82},  {"[3~", 83},  {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64},
    {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[[A", 59},  {"[[B", 60},
    {"[[C", 61},  {"[[D", 62},  {"[[E", 63},
};

bool ReadKeyboardBytes(int timeoutMs)
{
    pollfd check{Keyboard.Descriptor, POLLIN, 0};
    if (poll(&check, 1, timeoutMs) <= 0)
        return false;
    uint8_t buffer[256];
    const ssize_t got = read(Keyboard.Descriptor, buffer, sizeof buffer);
    if (got > 0) {
        Keyboard.Raw.insert(Keyboard.Raw.end(), buffer, buffer + got);
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    Keyboard.Ended = true;
    return false;
}

// Takes the request that byte 255 starts on the local channel; false while
// the rest of it has yet to come.
bool TakeChannelRequest()
{
    const uint8_t request = Keyboard.Raw.size() > 1 ? Keyboard.Raw[1] : 0;
    const size_t needed = request == AddMinutesRequest ? 3 : 2;
    if (Keyboard.Raw.size() < needed) {
        if (!Keyboard.Ended)
            return false;
        Keyboard.Raw.clear(); // the channel ended inside a request
        return true;
    }
    if (request == LocalChannelEscape)
        Keyboard.Keys.push_back(LocalChannelEscape);
    else if (request == AddMinutesRequest)
        Keyboard.AddedMinutes = std::min(Keyboard.AddedMinutes + Keyboard.Raw[2], 32767);
    // A request this game does not know is dropped.
    Keyboard.Raw.erase(Keyboard.Raw.begin(), Keyboard.Raw.begin() + static_cast<long>(needed));
    return true;
}

// Turns the raw bytes into keys; a terminal's escape sequence becomes the
// two keys 0 and the scan code, a lone Escape stays 27.
void MakeKeys()
{
    while (!Keyboard.Raw.empty()) {
        const uint8_t byte = Keyboard.Raw.front();
        if (Keyboard.OnChannel && byte == LocalChannelEscape) {
            if (!TakeChannelRequest())
                return;
            continue;
        }
        if (!Keyboard.IsTerminal || byte != 27) {
            Keyboard.Keys.push_back(byte);
            Keyboard.Raw.pop_front();
            continue;
        }
        // Escape on a terminal: give the rest of a sequence a moment to come.
        if (Keyboard.Raw.size() == 1 && !Keyboard.Ended)
            ReadKeyboardBytes(30);
        std::string rest;
        for (size_t i = 1; i < Keyboard.Raw.size() && i < 6; ++i)
            rest.push_back(static_cast<char>(Keyboard.Raw[i]));
        const EscapeKey* found = nullptr;
        for (const EscapeKey& key : EscapeKeys) {
            if (rest.compare(0, std::strlen(key.Sequence), key.Sequence) == 0 &&
                (!found || std::strlen(key.Sequence) > std::strlen(found->Sequence)))
                found = &key;
        }
        if (found) {
            Keyboard.Keys.push_back(0);
            Keyboard.Keys.push_back(found->ScanCode);
            Keyboard.Raw.erase(Keyboard.Raw.begin(),
                               Keyboard.Raw.begin() + 1 + static_cast<long>(std::strlen(found->Sequence)));
        } else {
            Keyboard.Keys.push_back(27);
            Keyboard.Raw.pop_front();
        }
    }
}

} // namespace

void OpenLocalKeyboard()
{
    if (Keyboard.Open || (CallerLineIsStdio() && !Keyboard.OnChannel))
        return;
    Keyboard.Open = true;
    if (!Keyboard.OnChannel && Line.Kind != LineKind::None && Line.ReadDescriptor == STDIN_FILENO) {
        Keyboard.Ended = true; // standard input is the caller's line
        return;
    }
    Keyboard.IsTerminal = isatty(Keyboard.Descriptor);
    if (Keyboard.IsTerminal) {
        Keyboard.Terminal.Save(Keyboard.Descriptor);
        MakeKeyboardRaw(Keyboard.Descriptor);
    }
}

int TakeAddedMinutes()
{
    if (Keyboard.Open && Keyboard.OnChannel && !Keyboard.Ended) {
        ReadKeyboardBytes(0);
        MakeKeys();
    }
    const int added = Keyboard.AddedMinutes;
    Keyboard.AddedMinutes = 0;
    return added;
}

bool LocalKeyReady()
{
    if (!Keyboard.Open)
        return false;
    if (Keyboard.Keys.empty() && !Keyboard.Ended) {
        ReadKeyboardBytes(0);
        MakeKeys();
    }
    return !Keyboard.Keys.empty();
}

int ReadLocalKey()
{
    if (!LocalKeyReady())
        return -1;
    const int key = Keyboard.Keys.front();
    Keyboard.Keys.pop_front();
    return key;
}

namespace {

// Waits until standard input can be read or a watched signal has come;
// false for the signal. The signals are let in only inside ppoll, so that
// one arriving just before the wait still ends it.
bool WaitForConsoleInput()
{
    sigset_t watched;
    sigset_t previous;
    sigemptyset(&watched);
    for (int signal : {SIGHUP, SIGTERM, SIGINT})
        sigaddset(&watched, signal);
    sigprocmask(SIG_BLOCK, &watched, &previous);
    bool readable = false;
    while (!HangupSignal && !readable) {
        pollfd check{STDIN_FILENO, POLLIN, 0};
        const int ready = ppoll(&check, 1, nullptr, &previous);
        readable = ready > 0 || (ready < 0 && errno != EINTR); // a failing read then tells
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    return !HangupSignal;
}

} // namespace

int ReadConsoleByte()
{
    if (!WaitForConsoleInput())
        return -1;
    uint8_t byte = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR && !HangupSignal);
    return got == 1 ? byte : -1;
}

int ReadOneKeyWithoutEcho()
{
    // One key at a time without echo; the terminal's signal keys stay.
    SavedTerminal terminal;
    if (isatty(STDIN_FILENO)) {
        terminal.Save(STDIN_FILENO);
        termios mode = terminal.Mode;
        mode.c_lflag &= ~(ICANON | ECHO);
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
    const int key = ReadConsoleByte();
    terminal.Restore();
    return key;
}

bool LocalKeyboardEnded() { return !Keyboard.Open || (Keyboard.Ended && Keyboard.Keys.empty()); }

} // namespace Platform
