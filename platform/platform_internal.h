// Shared between the files of the POSIX platform implementation
// (platform/platform_*.cpp): the state of the caller's line, the local keyboard
// and the local screen, and the few helpers more than one of them uses.
// Nothing outside those files includes it.
#pragma once

#include <array>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>

#include <termios.h>

#include "platform/code_page.h"
#include "platform/platform.h"
#include "platform/telnet_line.h"

namespace Platform {

// ---- Signals -------------------------------------------------------------------

// The signal number, set by the SIGHUP and SIGTERM (and SIGINT) handler that
// StartUp installs when asked to; 0 while none has come.
extern volatile sig_atomic_t HangupSignal;

// The hang-up signals as the program asked, SIGPIPE and SIGXFSZ ignored.
// Where the hang-up signals are watched, so is CheckCallSignalNumber.
void StartSignals(HangupSignals hangup);

// The signal of AskToCheckCall: SIGURG, whose default is to be ignored.
constexpr int CheckCallSignalNumber = SIGURG;

// ---- A terminal's saved mode -----------------------------------------------------

struct SavedTerminal {
    int Descriptor = -1;
    bool Saved = false;
    termios Mode{};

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
void MakeLineRaw(int descriptor);
// Raw keyboard: keys come one by one without echo or signals; output
// processing of the same terminal is left alone.
void MakeKeyboardRaw(int descriptor);

// Writes all bytes, retrying after signals; false on failure.
bool WriteAll(int descriptor, const uint8_t* data, size_t size);

// ---- The caller's line -----------------------------------------------------------

enum class LineKind { None, Stdio, Device, Descriptor, Telnet };

// The caller's keys as a serial port's receive buffer holds them: a few KB
// and no more. A key that comes while it is full pushes out the oldest, so
// that after a flood the keys typed last (the Return that ends it) are the
// ones still there.
struct ReceiveBuffer {
    static constexpr size_t Capacity = 4096;
    std::array<uint8_t, Capacity> Bytes{};
    size_t First = 0;
    size_t Count = 0;

    bool Empty() const { return Count == 0; }
    void Put(uint8_t byte)
    {
        if (Count == Capacity) {
            First = (First + 1) % Capacity;
            --Count;
        }
        Bytes[(First + Count++) % Capacity] = byte;
    }
    uint8_t Take()
    {
        const uint8_t byte = Bytes[First];
        First = (First + 1) % Capacity;
        --Count;
        return byte;
    }
};

// Output to the caller and to the local screen is held back until the next
// wait or this many bytes.
constexpr size_t HoldBack = 4096;

// Bytes held back for the caller or the local screen: up to the hold-back
// and one code page character's UTF-8 beyond it.
struct HeldOutput {
    uint8_t Bytes[HoldBack + 8];
    size_t Size = 0;

    bool empty() const { return Size == 0; }
    size_t size() const { return Size; }
    const uint8_t* data() const { return Bytes; }
    void clear() { Size = 0; }
    void push_back(uint8_t byte) { Bytes[Size++] = byte; }
    void Append(const uint8_t* bytes, size_t count)
    {
        // memmove, which stays the library's call: a memcpy of a size
        // bounded by the hold-back becomes a string instruction slow to
        // start, at every text.
        std::memmove(Bytes + Size, bytes, count);
        Size += count;
    }
    void Append(const std::string& bytes) { Append(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); }
};

struct CallerLine {
    LineKind Kind = LineKind::None;
    int ReadDescriptor = -1;
    int WriteDescriptor = -1;
    bool Carrier = false;
    bool HasModemLines = false; // DCD can be read from the device
    SavedTerminal Terminal;
    bool Utf8 = false;          // the caller gets UTF-8 in place of CP437
    CodePage::Utf8Decoder Decoder;
    TelnetSession Telnet; // the protocol of a telnet line
    bool AfterCr = false; // the last key taken in was CR
    ReceiveBuffer Input;
    HeldOutput Output; // held back, not yet sent
};
extern CallerLine Line;

// Sends what the line holds back.
void FlushLine();

// ---- Local keyboard ---------------------------------------------------------------

struct LocalKeyboard {
    int Descriptor = 0;     // standard input, or the local channel
    bool OnChannel = false; // the local channel of SABREWAKE_LOCAL
    bool Open = false;
    bool Ended = false;
    bool IsTerminal = false;
    SavedTerminal Terminal;
    std::deque<uint8_t> Raw;  // bytes read, not yet made keys
    std::deque<int> Keys;     // keys as the PC delivers them
    int AddedMinutes = 0;     // asked for on the channel, not yet taken
};
extern LocalKeyboard Keyboard;

// ---- Local screen -------------------------------------------------------------------

struct LocalScreen {
    int Descriptor = 1;     // standard output, or the local channel
    bool OnChannel = false; // the local channel of SABREWAKE_LOCAL
    bool Enabled = true;
    bool Utf8 = false;           // bytes 128..255 shown as CP437 in UTF-8
    // The diagnostics go to standard output; false where it is the
    // caller's line or has failed (they then go to standard error).
    bool DiagnosticsOnOutput = true;
    HeldOutput Output;
};
extern LocalScreen Screen;

// Decides whether the local screen (its descriptor) shows code page 437 in
// UTF-8.
void StartLocalScreen();
// Standard output is the caller's line: neither the local copy (unless it
// goes to the local channel) nor the diagnostics go there.
void StandardOutputIsTheLine();
// Sends what the local screen holds back.
void FlushScreen();

} // namespace Platform
