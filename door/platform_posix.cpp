// The POSIX implementation of the platform seam.
#include "door/platform.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "door/code_page.h"
#include "door/telnet_line.h"

namespace Platform {
namespace {

// ---- Signals -------------------------------------------------------------------

volatile sig_atomic_t HangupSignal = 0;

// The handler only sets a flag, which is about all a signal handler may do at an arbitrary moment.
// WriteToCaller, WaitForInput and PauseMilliseconds test it around their blocking calls.
void OnHangupSignal(int) { HangupSignal = 1; }

// The one static instance installs these settings while static objects are constructed, so they
// are in force before main begins.
struct SignalSetup {
    SignalSetup()
    {
        struct sigaction action {};
        action.sa_handler = OnHangupSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0; // no SA_RESTART: a wait returns at once
        sigaction(SIGHUP, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        // With SIGPIPE ignored, writing to a closed pipe or socket fails with EPIPE instead of
        // ending the process, and FlushLine can turn that failure into a lost carrier.
        signal(SIGPIPE, SIG_IGN);
        // A file-size limit fails the write like a full disk does.
        signal(SIGXFSZ, SIG_IGN);
    }
};
const SignalSetup Signals;

// ---- A terminal's saved mode -----------------------------------------------------

struct SavedTerminal {
    int Descriptor = -1;
    bool Saved = false;
    termios Mode{};

    // Must run before the terminal is made raw. If the mode cannot be read, Saved stays false and
    // Restore does nothing, so callers may restore without asking whether a terminal was there.
    void Save(int descriptor)
    {
        if (tcgetattr(descriptor, &Mode) == 0) {
            Descriptor = descriptor;
            Saved = true;
        }
    }
    void Restore() const
    {
        if (Saved)
            tcsetattr(Descriptor, TCSANOW, &Mode);
    }
};

// Raw 8-bit line at its current speed: no echo, no editing, no signals,
// no translation either way.
void MakeLineRaw(int descriptor)
{
    termios mode{};
    if (tcgetattr(descriptor, &mode) != 0)
        return;
    cfmakeraw(&mode);
    // CLOCAL makes the driver ignore the modem status lines, so a dropped carrier does not show up
    // as a hang-up from the driver; CarrierPresent reads the carrier line itself.
    mode.c_cflag |= CREAD | CLOCAL;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(descriptor, TCSANOW, &mode);
}

// Raw keyboard: keys come one by one without echo or signals; output
// processing of the same terminal is left alone.
void MakeKeyboardRaw(int descriptor)
{
    termios mode{};
    if (tcgetattr(descriptor, &mode) != 0)
        return;
    // Without ISIG, Ctrl-C arrives as byte 3 instead of raising a signal; without ICANON, a key is
    // delivered before Enter is pressed.
    mode.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
    // With ICRNL off, Enter arrives as 13 and not 10; with IXON off, Ctrl-S and Ctrl-Q arrive as
    // keys instead of stopping and starting output.
    mode.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK);
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    tcsetattr(descriptor, TCSANOW, &mode);
}

// Writes all bytes to the caller, waiting in poll() for room and writing
// only what fits, so that a caller who stopped reading cannot hold the game
// past a hang-up signal by more than a second; false on failure or hang-up.
bool WriteToCaller(int descriptor, const uint8_t* data, size_t size)
{
    // Read once before the loop, so the value put back after each write is the one found on entry.
    // If this fails, the mode is left alone throughout.
    const int flags = fcntl(descriptor, F_GETFL);
    while (size > 0) {
        if (HangupSignal)
            return false;
        pollfd room{descriptor, POLLOUT, 0};
        const int ready = poll(&room, 1, 1000);
        // A timeout or an interrupted poll returns to the top of the loop, where the hang-up flag
        // is tested; this gives the one-second bound.
        if (ready <= 0)
            continue;
        if (room.revents & (POLLERR | POLLNVAL))
            return false;
        // Non-blocking for this one write only: the descriptor may be shared
        // with the BBS.
        if (flags >= 0 && !(flags & O_NONBLOCK))
            fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
        const ssize_t written = write(descriptor, data, size);
        // Copied at once, because the fcntl call that puts the flags back may overwrite errno.
        const int error = errno;
        if (flags >= 0 && !(flags & O_NONBLOCK))
            fcntl(descriptor, F_SETFL, flags);
        if (written < 0) {
            if (error == EINTR || error == EAGAIN)
                continue;
            return false;
        }
        // A write may take only a part: if 300 of 1000 bytes went out, the next round offers the
        // remaining 700.
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// Writes all bytes, retrying after signals; false on failure.
bool WriteAll(int descriptor, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
                // On a non-blocking descriptor this waits for room instead of spinning. The poll
                // result is not needed, since the next write decides. HangupSignal is not
                // consulted here, so a hang-up does not cut a file write short.
                if (errno == EAGAIN) {
                    pollfd wait{descriptor, POLLOUT, 0};
                    poll(&wait, 1, 1000);
                }
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// ---- The caller's line -----------------------------------------------------------

enum class LineKind { None, Stdio, Device, Descriptor, Telnet };

// How many bytes of output may pass between two looks at the carrier.
constexpr int CarrierCheckBytes = 256;

// Everything known about the connection; OpenCallerLine replaces it as a whole. Input holds bytes
// already decoded into keys, while Output holds bytes already in the caller's character set but
// not yet passed through the telnet session.
struct CallerLine {
    LineKind Kind = LineKind::None;
    int ReadDescriptor = -1;
    int WriteDescriptor = -1;
    bool Carrier = false;
    bool HasModemLines = false; // DCD can be read from the device
    SavedTerminal Terminal;
    bool Utf8 = false;          // the caller gets UTF-8 in place of CP437
    CodePage::Utf8Decoder Decoder;
    TelnetSession Telnet;       // the protocol of a telnet line
    std::deque<uint8_t> Input;
    std::vector<uint8_t> Output;
    int BytesSinceCheck = 0; // bytes handed over since the carrier was looked at
};
CallerLine Line;

// A one-way step: only OpenCallerLine sets the carrier again. Keys already in Input stay readable
// afterwards.
void LoseCarrier() { Line.Carrier = false; }

// Hands the telnet session's bytes for the peer to the line.
bool SendToTelnetPeer()
{
    // A reference to the session's own buffer, so clearing it below empties the session's queue
    // whether or not the write succeeded. Nothing is sent twice, and an empty queue counts as
    // sent.
    std::string& out = Line.Telnet.ToPeer;
    const auto* bytes = reinterpret_cast<const uint8_t*>(out.data());
    const bool sent = out.empty() || WriteToCaller(Line.WriteDescriptor, bytes, out.size());
    out.clear();
    return sent;
}

void FlushLine()
{
    // After a flush the next check looks at the line again.
    Line.BytesSinceCheck = 0;
    if (Line.Output.empty())
        return;
    bool sent;
    // Telnet output must pass through the session first, because byte 255 introduces a command in
    // that protocol and cannot be sent plainly as data.
    if (Line.Kind == LineKind::Telnet) {
        TelnetSend(&Line.Telnet,
                   std::string_view(reinterpret_cast<const char*>(Line.Output.data()), Line.Output.size()));
        sent = SendToTelnetPeer();
    } else {
        sent = WriteToCaller(Line.WriteDescriptor, Line.Output.data(), Line.Output.size());
    }
    if (Line.Carrier && !sent)
        LoseCarrier();
    // Dropped even after a failed write: the line is then lost, and keeping the bytes would only
    // let the buffer grow.
    Line.Output.clear();
}

// Bytes as they came from the line, made into the caller's keys: telnet
// commands taken out, UTF-8 turned back into code page 437.
void TakeReceived(const uint8_t* bytes, size_t size)
{
    // Telnet comes off before UTF-8, since a telnet command may stand between the bytes of one
    // character.
    if (Line.Kind == LineKind::Telnet) {
        TelnetReceive(&Line.Telnet, bytes, size);
        // Answers to the peer's commands go out immediately rather than waiting for the next
        // FlushLine.
        if (!SendToTelnetPeer() && Line.Carrier)
            LoseCarrier();
        bytes = reinterpret_cast<const uint8_t*>(Line.Telnet.Keys.data());
        size = Line.Telnet.Keys.size();
    }
    // The decoder is part of Line, so its state carries over from one read to the next.
    if (Line.Utf8)
        CodePage::DecodeUtf8(&Line.Decoder, bytes, size, &Line.Input);
    else
        Line.Input.insert(Line.Input.end(), bytes, bytes + size);
    // Only now may Keys be cleared: on a telnet line, bytes pointed into it until the copy or
    // decoding above was done.
    Line.Telnet.Keys.clear();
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
    // Tested before POLLHUP because both can be set when the peer has closed with data still
    // unread. Each call takes up to 4096 bytes, so the last input is collected before the loss is
    // noted.
    if (check.revents & POLLIN) {
        uint8_t buffer[4096];
        const ssize_t got = read(Line.ReadDescriptor, buffer, sizeof buffer);
        if (got > 0) {
            TakeReceived(buffer, static_cast<size_t>(got));
            return;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        // Reached with zero bytes, which is end of input, or with a real read error.
        LoseCarrier();
        return;
    }
    if (check.revents & (POLLHUP | POLLERR))
        LoseCarrier();
}

// Accepts a whole decimal number from 0 to 65535 that names an open descriptor. "5" passes if 5 is
// open; an empty text, "5x", "-1" and "70000" fail.
bool ParseDescriptor(const char* text, int* descriptor)
{
    char* end = nullptr;
    // strtol reports overflow only by setting errno, so an older value has to be cleared first.
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || value < 0 || value > 65535)
        return false;
    *descriptor = static_cast<int>(value);
    return fcntl(*descriptor, F_GETFD) != -1;
}

// ---- Local keyboard ---------------------------------------------------------------

struct LocalKeyboard {
    bool Open = false;
    // Set at end of input or on a read error and not reset. Keys already queued can still be
    // taken, which is why LocalKeyboardEnded also looks at Keys.
    bool Ended = false;
    // Only a terminal's escape sequences are translated; bytes from a pipe or file become keys
    // unchanged.
    bool IsTerminal = false;
    SavedTerminal Terminal;
    std::deque<uint8_t> Raw;  // bytes read, not yet made keys
    std::deque<int> Keys;     // keys as the PC delivers them
};
LocalKeyboard Keyboard;

// Cursor and function keys of a terminal, as the PC keyboard's scan codes.
struct EscapeKey {
    const char* Sequence; // after ESC
    int ScanCode;
};
// Terminals differ in what they send, so one key can have several rows: Home is "[H", "OH", "[1~"
// and "[7~", all giving 71. The order of the rows does not matter, since MakeKeys takes the
// longest match.
const EscapeKey EscapeKeys[] = {
    {"[A", 72},   {"[B", 80},   {"[C", 77},   {"[D", 75},   {"[H", 71},   {"[F", 79},
    {"OA", 72},   {"OB", 80},   {"OC", 77},   {"OD", 75},   {"OH", 71},   {"OF", 79},
    {"[1~", 71},  {"[7~", 71},  {"[4~", 79},  {"[8~", 79},  {"[5~", 73},  {"[6~", 81},
    {"[2~", 82},  {"[3~", 83},  {"OP", 59},   {"OQ", 60},   {"OR", 61},   {"OS", 62},
    {"[11~", 59}, {"[12~", 60}, {"[13~", 61}, {"[14~", 62}, {"[15~", 63}, {"[17~", 64},
    {"[18~", 65}, {"[19~", 66}, {"[20~", 67}, {"[21~", 68}, {"[[A", 59},  {"[[B", 60},
    {"[[C", 61},  {"[[D", 62},  {"[[E", 63},
};

// False means that no bytes were added, be it for a timeout, a signal or the end of input; only
// the end of input or a real error also sets Ended.
bool ReadKeyboardBytes(int timeoutMs)
{
    pollfd check{STDIN_FILENO, POLLIN, 0};
    if (poll(&check, 1, timeoutMs) <= 0)
        return false;
    uint8_t buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got > 0) {
        Keyboard.Raw.insert(Keyboard.Raw.end(), buffer, buffer + got);
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return false;
    Keyboard.Ended = true;
    return false;
}

// Turns the raw bytes into keys; a terminal's escape sequence becomes the
// two keys 0 and the scan code, a lone Escape stays 27.
void MakeKeys()
{
    while (!Keyboard.Raw.empty()) {
        const uint8_t byte = Keyboard.Raw.front();
        if (!Keyboard.IsTerminal || byte != 27) {
            Keyboard.Keys.push_back(byte);
            Keyboard.Raw.pop_front();
            continue;
        }
        // Escape on a terminal: give the rest of a sequence a moment to come.
        if (Keyboard.Raw.size() == 1 && !Keyboard.Ended)
            ReadKeyboardBytes(30);
        std::string rest;
        // Up to five bytes after Escape are looked at, which covers the longest sequences in the
        // table, such as "[11~" with four. Nothing is removed from Raw yet.
        for (size_t i = 1; i < Keyboard.Raw.size() && i < 6; ++i)
            rest.push_back(static_cast<char>(Keyboard.Raw[i]));
        const EscapeKey* found = nullptr;
        for (const EscapeKey& key : EscapeKeys) {
            // A sequence that has only partly arrived does not match, because the shorter text
            // compares unequal to the full entry.
            if (rest.compare(0, std::strlen(key.Sequence), key.Sequence) == 0 &&
                (!found || std::strlen(key.Sequence) > std::strlen(found->Sequence)))
                found = &key;
        }
        if (found) {
            // Cursor up arrives as 27, '[', 'A'. It queues 0 and 72, and all three raw bytes are
            // removed.
            Keyboard.Keys.push_back(0);
            Keyboard.Keys.push_back(found->ScanCode);
            Keyboard.Raw.erase(Keyboard.Raw.begin(),
                               Keyboard.Raw.begin() + 1 + static_cast<long>(std::strlen(found->Sequence)));
        } else {
            // Only the Escape is consumed here. The bytes behind an unknown sequence become
            // ordinary keys in the next rounds, so Escape, '[', 'Z' gives 27, 91, 90.
            Keyboard.Keys.push_back(27);
            Keyboard.Raw.pop_front();
        }
    }
}

// ---- Local screen -------------------------------------------------------------------

struct LocalScreen {
    // Cleared when standard output is the caller's line, so that local text does not mix into it,
    // and after a failed write.
    bool Enabled = true;
    bool Utf8 = false;           // bytes 128..255 shown as CP437 in UTF-8
    std::vector<uint8_t> Output;
};
LocalScreen Screen;

// A local console in a UTF-8 locale shows code page 437 in UTF-8.
void SetUpUtf8View()
{
    if (!isatty(STDOUT_FILENO))
        return;
    // nl_langinfo reports the codeset of the active locale, which is "C" until the environment's
    // is adopted. Only LC_CTYPE is changed, so number formatting stays as it was.
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || strcasecmp(codeset, "UTF-8") != 0)
        return;
    Screen.Utf8 = CodePage::Utf8Available();
}

// The UTF-8 view of the local screen is decided once, at start.
struct ScreenSetup {
    ScreenSetup() { SetUpUtf8View(); }
};
// Has to stand below Screen: static objects in one file are constructed from top to bottom, and
// this constructor writes to Screen.
const ScreenSetup ScreenSetupAtStart;

void FlushScreen()
{
    if (Screen.Output.empty())
        return;
    if (!WriteAll(STDOUT_FILENO, Screen.Output.data(), Screen.Output.size()))
        Screen.Enabled = false; // a console that went away; the call goes on
    Screen.Output.clear();
}

// ---- Files --------------------------------------------------------------------------

enum class Access { Open, Read, Write };

// "data/save.dat" gives "data", "/save.dat" gives "/", and a bare "save.dat" gives ".".
std::string DirectoryOf(std::string_view path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return ".";
    if (slash == 0)
        return "/";
    return std::string(path.substr(0, slash));
}

// The classic DOS error number for an errno.
int DosError(int error, Access access, std::string_view path)
{
    switch (error) {
    // ENOENT covers both a missing file and a missing directory, which DOS tells apart. The
    // directory is looked up to choose between 2, file not found, and 3, path not found.
    case ENOENT: {
        struct stat info {};
        const std::string directory = DirectoryOf(path);
        if (stat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            return 3;
        return 2;
    }
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
        return 5;
    default:
        // The kind of access matters only for errors without a number of their own: a full disk
        // while writing gives 101, an I/O error while reading gives 100.
        return access == Access::Write ? 101 : 100;
    }
}

} // namespace

// ---- The caller's line ------------------------------------------------------------------

void OpenCallerLine(int portNumber)
{
    // Port numbers count from 0 here and from 1 in the environment, so port 0 reads
    // SABREWAKE_COM1.
    const std::string variable = "SABREWAKE_COM" + std::to_string(portNumber + 1);
    const char* setting = std::getenv(variable.c_str());
    std::string how = setting ? setting : "";
    // Discards any earlier line with its buffers. The carrier is assumed present and taken back if
    // opening fails; Kind then stays None and no terminal is touched.
    Line = CallerLine{};
    Line.Carrier = true;

    if (how.empty() || how == "stdio") {
        Line.Kind = LineKind::Stdio;
        Line.ReadDescriptor = STDIN_FILENO;
        Line.WriteDescriptor = STDOUT_FILENO;
        Screen.Enabled = false;
    } else if (how.rfind("fd:", 0) == 0 || how.rfind("telnet:", 0) == 0) {
        // One of the two prefixes has matched, so the first letter is enough to tell them apart.
        // The number starts after 7 or 3 characters: "telnet:5" and "fd:5" both yield "5".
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
            StartTelnet(&Line.Telnet, {});
    } else {
        // O_NOCTTY keeps a serial device from becoming the controlling terminal, and O_CLOEXEC
        // keeps this descriptor out of programs started by RunProgram.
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

    // Applies to any kind of line that is a terminal; sockets and pipes skip it. The mode is saved
    // before it is changed so that RunProgram and ExitProcess can put it back.
    if (isatty(Line.ReadDescriptor)) {
        Line.Terminal.Save(Line.ReadDescriptor);
        MakeLineRaw(Line.ReadDescriptor);
        int status = 0;
        // A terminal without modem lines fails this request, and its carrier is then judged by
        // PollLine and failed writes alone.
        Line.HasModemLines = ioctl(Line.ReadDescriptor, TIOCMGET, &status) == 0;
    }
}

bool CallerLineIsStdio() { return Line.Kind == LineKind::Stdio; }

bool CarrierPresent()
{
    if (!Line.Carrier)
        return false;
    // Output is held back until the next wait or 4 KB anyway, so within a
    // screen the line is looked at every so many bytes rather than at each:
    // a hang-up is still found before anything more reaches the caller.
    if (Line.BytesSinceCheck > 0 && Line.BytesSinceCheck < CarrierCheckBytes)
        return true;
    // Reached with a count of 0, as after a flush, or of 256 and more; counts from 1 to 255 were
    // answered above from the stored state.
    Line.BytesSinceCheck = 0;
    if (Line.HasModemLines) {
        int status = 0;
        // Only a successful reading with the carrier bit clear counts as a hang-up; a failed
        // request changes nothing.
        if (ioctl(Line.ReadDescriptor, TIOCMGET, &status) == 0 && !(status & TIOCM_CAR))
            LoseCarrier();
    }
    // This also moves received bytes into Input, so asking about the carrier does not lose keys.
    PollLine();
    return Line.Carrier;
}

bool CallerByteReady()
{
    // The line is read only when nothing is queued, and queued keys are still reported after the
    // carrier has gone.
    if (Line.Input.empty())
        PollLine();
    return !Line.Input.empty();
}

uint8_t ReadCallerByte()
{
    // This 0 looks the same as a received zero byte, so CallerByteReady has to be asked first
    // where the difference matters.
    if (Line.Input.empty())
        return 0;
    const uint8_t byte = Line.Input.front();
    Line.Input.pop_front();
    return byte;
}

bool WriteCallerByte(uint8_t byte)
{
    if (!Line.Carrier)
        return false;
    // Counts characters handed over, not the bytes they turn into as UTF-8.
    ++Line.BytesSinceCheck;
    if (byte >= 128 && Line.Utf8)
        Line.Output.insert(Line.Output.end(), CodePage::Utf8Of(byte).begin(), CodePage::Utf8Of(byte).end());
    else
        Line.Output.push_back(byte);
    if (Line.Output.size() >= 4096)
        FlushLine();
    // Read again because the flush above may have lost the carrier. For a byte that was only
    // buffered, true does not mean that it has reached the caller.
    return Line.Carrier;
}

// ---- Local keyboard and screen ------------------------------------------------------------

void OpenLocalKeyboard()
{
    // Depends on OpenCallerLine having run, since it looks at Line. On a stdio line the keyboard
    // stays closed, because the keys there belong to the caller; a second call does nothing.
    if (Keyboard.Open || CallerLineIsStdio())
        return;
    Keyboard.Open = true;
    if (Line.Kind != LineKind::None && Line.ReadDescriptor == STDIN_FILENO) {
        Keyboard.Ended = true; // standard input is the caller's line
        return;
    }
    Keyboard.IsTerminal = isatty(STDIN_FILENO);
    if (Keyboard.IsTerminal) {
        Keyboard.Terminal.Save(STDIN_FILENO);
        MakeKeyboardRaw(STDIN_FILENO);
    }
}

bool LocalKeyReady()
{
    if (!Keyboard.Open)
        return false;
    // MakeKeys leaves Raw empty, so no byte is stranded once Ended stops further reading.
    if (Keyboard.Keys.empty() && !Keyboard.Ended) {
        ReadKeyboardBytes(0);
        MakeKeys();
    }
    return !Keyboard.Keys.empty();
}

// Does not wait: -1 means no key at the moment. An extended key takes two calls, first 0 and then
// the scan code.
int ReadLocalKey()
{
    if (!LocalKeyReady())
        return -1;
    const int key = Keyboard.Keys.front();
    Keyboard.Keys.pop_front();
    return key;
}

// Blocks, and reads standard input directly, past the queues in Keyboard. End of input and errors
// give -1.
int ReadConsoleByte()
{
    uint8_t byte = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1 ? byte : -1;
}

int ReadOneKeyWithoutEcho()
{
    // A separate copy, not Keyboard.Terminal, so the mode restored is the one in force at the
    // call, even if that was already raw.
    SavedTerminal terminal;
    if (isatty(STDIN_FILENO)) {
        terminal.Save(STDIN_FILENO);
        MakeKeyboardRaw(STDIN_FILENO);
    }
    uint8_t byte = 0;
    ssize_t got;
    do {
        got = read(STDIN_FILENO, &byte, 1);
    } while (got < 0 && errno == EINTR);
    terminal.Restore();
    return got == 1 ? byte : -1;
}

// A keyboard that was never opened counts as ended; an opened one only once its queued keys are
// used up.
bool LocalKeyboardEnded() { return !Keyboard.Open || (Keyboard.Ended && Keyboard.Keys.empty()); }

void WriteLocalByte(uint8_t byte)
{
    if (!Screen.Enabled)
        return;
    if (byte >= 128 && Screen.Utf8)
        Screen.Output.insert(Screen.Output.end(), CodePage::Utf8Of(byte).begin(), CodePage::Utf8Of(byte).end());
    else
        Screen.Output.push_back(byte);
    if (Screen.Output.size() >= 4096)
        FlushScreen();
}

namespace {

void WriteTextLine(int descriptor, std::string_view line)
{
    // Buffered output goes first, so the line appears after everything written before it.
    FlushOutput();
    std::string text(line);
    text.push_back('\n');
    WriteAll(descriptor, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

void WriteDiagnosticLine(std::string_view line)
{
    // With the local screen off, standard output may be the caller's line, so the text goes to
    // standard error.
    WriteTextLine(Screen.Enabled ? STDOUT_FILENO : STDERR_FILENO, line);
}

void WriteErrorLine(std::string_view line) { WriteTextLine(STDERR_FILENO, line); }

void FlushOutput()
{
    FlushLine();
    FlushScreen();
}

void WaitForInput(int timeoutMs)
{
    // The caller must see the prompt before anyone waits for an answer to it.
    FlushOutput();
    if (HangupSignal)
        return;
    pollfd checks[2];
    nfds_t count = 0;
    if (Line.Carrier && Line.Input.empty())
        checks[count++] = pollfd{Line.ReadDescriptor, POLLIN, 0};
    if (Keyboard.Open && !Keyboard.Ended && Keyboard.Keys.empty())
        checks[count++] = pollfd{STDIN_FILENO, POLLIN, 0};
    // A key that is already queued would not wake poll, so the wait is skipped.
    if ((Line.Carrier && !Line.Input.empty()) || !Keyboard.Keys.empty())
        return;
    // With nothing to watch this is a plain sleep for the timeout. The result is ignored, as the
    // caller's next ready check finds out what came.
    poll(checks, count, timeoutMs);
}

void PauseMilliseconds(int milliseconds)
{
    FlushOutput();
    // 1500 milliseconds become 1 second and 500000000 nanoseconds, keeping the nanosecond part
    // below one second as nanosleep requires.
    timespec left{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    // nanosleep stores the remaining time in left, so an unrelated signal does not lengthen or
    // shorten the pause, while a hang-up ends it.
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !HangupSignal) {
    }
}

bool HangupRequested() { return HangupSignal != 0; }

// ---- Clock ----------------------------------------------------------------------------

ClockReading ReadClock()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    const time_t seconds = now.tv_sec;
    localtime_r(&seconds, &local);
    // The year is counted from 1900 and the month from 0 in tm. The last field is hundredths of a
    // second: 987654321 nanoseconds give 98.
    return ClockReading{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                        local.tm_hour,        local.tm_min,     local.tm_sec,
                        static_cast<int>(now.tv_nsec / 10000000L)};
}

// ---- Files ----------------------------------------------------------------------------

std::string ResolveFileName(std::string_view path)
{
    const std::string wanted(path);
    struct stat info {};
    // An exact match wins over any other spelling. lstat also accepts a symbolic link whose target
    // is missing.
    if (lstat(wanted.c_str(), &info) == 0)
        return wanted;
    // Only the last part of the path is matched without regard to case; the directory must be
    // spelled exactly.
    const size_t slash = wanted.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : wanted.substr(0, slash));
    const std::string name = slash == std::string::npos ? wanted : wanted.substr(slash + 1);
    DIR* listing = opendir(directory.c_str());
    if (!listing)
        return wanted;
    std::string best;
    while (const dirent* entry = readdir(listing)) {
        // Of several matches the smallest in byte order is taken, so the choice does not depend on
        // the directory's order: "SAVE.DAT" comes before "save.dat".
        if (strcasecmp(entry->d_name, name.c_str()) == 0 && (best.empty() || best > entry->d_name))
            best = entry->d_name;
    }
    closedir(listing);
    // With no match the wanted spelling is returned, and that is the name a newly created file
    // gets.
    if (best.empty())
        return wanted;
    return slash == std::string::npos ? best : wanted.substr(0, slash + 1) + best;
}

bool FileExists(std::string_view path)
{
    struct stat info {};
    return lstat(ResolveFileName(path).c_str(), &info) == 0;
}

bool IsDirectory(std::string_view path)
{
    struct stat info {};
    return stat(ResolveFileName(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int ReadWholeFile(std::string_view path, std::string* contents)
{
    OpenFile file;
    if (int error = OpenForReading(path, &file))
        return error;
    // Cleared only after a successful open, so a missing file leaves the caller's string as it
    // was.
    contents->clear();
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(file.Descriptor, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Worked out before CloseFile, which may change errno.
            const int error = DosError(errno, Access::Read, path);
            CloseFile(&file);
            return error;
        }
        if (got == 0)
            break;
        contents->append(buffer, static_cast<size_t>(got));
    }
    return CloseFile(&file);
}

int ReplaceWholeFile(std::string_view path, std::string_view contents)
{
    const std::string target = ResolveFileName(path);
    const size_t slash = target.rfind('/');
    // The temporary file must lie in the target's directory, because rename works only within one
    // file system. It replaces the name in one step, so a reader finds either the old contents or
    // the new.
    std::string temporary = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    temporary += ".sabr-XXXXXX";
    // mkstemp writes the chosen name into this string, which rename and unlink use below. It
    // creates the file for the owner only, hence the permissions set afterwards.
    const int descriptor = mkstemp(temporary.data());
    if (descriptor < 0)
        return DosError(errno, Access::Write, target);

    // The new file gets the old one's permissions, or the usual ones.
    struct stat info {};
    mode_t mode = 0;
    if (stat(target.c_str(), &info) == 0) {
        mode = info.st_mode & 07777;
    } else {
        // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives
        // 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(descriptor, mode);

    int error = 0;
    // The data is forced to disk before the rename, so that the target's name is not given to
    // contents that are still only in memory.
    if (!WriteAll(descriptor, reinterpret_cast<const uint8_t*>(contents.data()), contents.size()) ||
        fdatasync(descriptor) != 0)
        error = DosError(errno, Access::Write, target);
    // The file is closed in any case, but a close error is reported only if nothing failed
    // earlier.
    if (close(descriptor) != 0 && error == 0)
        error = DosError(errno, Access::Write, target);
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0)
        error = DosError(errno, Access::Write, target);
    // Up to this point the old target is untouched, so after a failure only the temporary file has
    // to go.
    if (error != 0)
        unlink(temporary.c_str());
    return error;
}

int CreateEmptyFile(std::string_view path)
{
    const std::string target = ResolveFileName(path);
    // There is no O_TRUNC, so an existing file keeps its contents and the call succeeds.
    const int descriptor = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (descriptor < 0)
        return DosError(errno, Access::Open, target);
    if (close(descriptor) != 0)
        return DosError(errno, Access::Write, target);
    return 0;
}

int OpenForReading(std::string_view path, OpenFile* file)
{
    const std::string target = ResolveFileName(path);
    file->Descriptor = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    if (file->Descriptor < 0)
        return DosError(errno, Access::Open, target);
    struct stat info {};
    // Opening a directory for reading succeeds on POSIX and only the read would fail, so it is
    // refused here with 5, the number DosError gives for EISDIR.
    if (fstat(file->Descriptor, &info) == 0 && S_ISDIR(info.st_mode)) {
        CloseFile(file);
        return 5;
    }
    return 0;
}

int CreateForWriting(std::string_view path, OpenFile* file)
{
    const std::string target = ResolveFileName(path);
    file->Descriptor = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file->Descriptor < 0)
        return DosError(errno, Access::Open, target);
    return 0;
}

int SyncFile(const OpenFile& file)
{
    if (fdatasync(file.Descriptor) != 0)
        return DosError(errno, Access::Write, "");
    return 0;
}

int OpenForUpdate(std::string_view path, OpenFile* file)
{
    const std::string target = ResolveFileName(path);
    // Without O_CREAT a missing file is an error, 2 or 3, and existing contents are kept.
    file->Descriptor = open(target.c_str(), O_RDWR | O_CLOEXEC);
    if (file->Descriptor < 0)
        return DosError(errno, Access::Open, target);
    return 0;
}

int ReadAt(const OpenFile& file, int64_t offset, void* buffer, size_t size, size_t* got)
{
    *got = 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Continues after short reads until the buffer is full or the file ends. Asking for 100 bytes
    // at offset 950 of a 1000-byte file returns 0 with *got at 50, so callers must check *got.
    while (*got < size) {
        const ssize_t count = pread(file.Descriptor, bytes + *got, size - *got, offset + static_cast<int64_t>(*got));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return DosError(errno, Access::Read, "");
        }
        if (count == 0)
            break;
        *got += static_cast<size_t>(count);
    }
    return 0;
}

int WriteAt(const OpenFile& file, int64_t offset, const void* buffer, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        // The offset is given with each call and the descriptor's own position does not move.
        // Writing past the end extends the file.
        const ssize_t count = pwrite(file.Descriptor, bytes + done, size - done, offset + static_cast<int64_t>(done));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return DosError(errno, Access::Write, "");
        }
        done += static_cast<size_t>(count);
    }
    return 0;
}

int FileSize(const OpenFile& file, int64_t* size)
{
    struct stat info {};
    if (fstat(file.Descriptor, &info) != 0)
        return DosError(errno, Access::Read, "");
    *size = info.st_size;
    return 0;
}

int CloseFile(OpenFile* file)
{
    // Closing twice is harmless, because the descriptor is set to -1 below even when close reports
    // an error.
    if (file->Descriptor < 0)
        return 0;
    const int result = close(file->Descriptor);
    file->Descriptor = -1;
    return result == 0 ? 0 : DosError(errno, Access::Write, "");
}

int RenameFile(std::string_view from, std::string_view to)
{
    const std::string source = ResolveFileName(from);
    // Resolved without regard to case, so an existing SAVE.DAT also blocks a rename to save.dat.
    const std::string target = ResolveFileName(to);
    struct stat info {};
    // A DOS rename never replaces an existing file.
    if (lstat(target.c_str(), &info) == 0)
        return 5;
    if (rename(source.c_str(), target.c_str()) != 0)
        return DosError(errno, Access::Write, source);
    return 0;
}

int DeleteFile(std::string_view path)
{
    const std::string target = ResolveFileName(path);
    if (unlink(target.c_str()) != 0)
        return DosError(errno, Access::Write, target);
    return 0;
}

int GetCurrentDirectory(std::string* directory)
{
    char buffer[4096];
    if (!getcwd(buffer, sizeof buffer))
        return DosError(errno, Access::Read, ".");
    *directory = buffer;
    return 0;
}

int ChangeDirectory(std::string_view directory)
{
    const std::string target(directory);
    if (chdir(target.c_str()) != 0)
        return DosError(errno, Access::Open, target);
    return 0;
}

std::string FullPath(std::string_view name)
{
    std::string directory;
    if (GetCurrentDirectory(&directory) != 0)
        return std::string(name);
    // The root already ends in a slash: "/" and "a" give "/a", while "/games" and "a" give
    // "/games/a".
    if (directory != "/")
        directory.push_back('/');
    return directory + std::string(name);
}

// ---- Processes ----------------------------------------------------------------------------

bool RunProgram(std::string_view path)
{
    FlushOutput();
    const std::string program(path);
    // Reports a failed start. Both ends close on exec, so a successful execv makes the parent read
    // end-of-file, while a failed one sends its errno through.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;

    // The child gets the terminals as they were before the game.
    Keyboard.Terminal.Restore();
    Line.Terminal.Restore();

    const pid_t child = fork();
    if (child == 0) {
        signal(SIGHUP, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        // Ignored signals stay ignored across exec, so the new program would inherit that without
        // this reset.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        char* const arguments[] = {const_cast<char*>(program.c_str()), nullptr};
        execv(program.c_str(), arguments);
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        // _exit skips the exit handlers and static destructors, which belong to the parent.
        _exit(127);
    }
    // The parent's copy of the write end must be closed, or the read below would never see
    // end-of-file.
    close(report[1]);
    bool started = child > 0;
    if (started) {
        int error = 0;
        ssize_t got;
        do {
            got = read(report[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof error))
            started = false;
        int status = 0;
        // Waits after a failed start too, so that no zombie remains. The program's exit status is
        // not passed on; the result only says whether it started.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);

    // The child may have changed the terminals, so raw mode is set anew on those that had it.
    if (Keyboard.IsTerminal)
        MakeKeyboardRaw(STDIN_FILENO);
    if (Line.Terminal.Saved)
        MakeLineRaw(Line.ReadDescriptor);
    return started;
}

void ExitProcess(int code)
{
    // Output goes out before the terminals return to their earlier modes, so it is still sent
    // under the raw settings.
    FlushOutput();
    Keyboard.Terminal.Restore();
    Line.Terminal.Restore();
    std::exit(code);
}

} // namespace Platform
