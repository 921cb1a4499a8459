// Keys and lines from the caller and the local keyboard (a terminal's
// escape sequence read as one key), and the watch over the call: carrier,
// minutes left with the warning of the last two, and inactivity.
#include <algorithm>
#include <string>

#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

uint16_t LastMinute = 0;
uint8_t InactivityLimit = 6;

namespace {

// Where a key came from. The bytes of one escape sequence all come from
// the same place.
enum class KeySource : uint8_t { Caller, Local };

struct SourcedKey {
    uint8_t Byte = 0;
    KeySource Source = KeySource::Caller;
};

// A key read while looking for the end of an escape sequence that turned
// out to be no part of it: the next key, before anything else.
bool HaveHeldKey = false;
SourcedKey HeldKey;

// The longest pause between two bytes of one escape sequence: a terminal
// sends a key's sequence at once, so a longer one means that Escape itself
// was pressed (or the rest was lost).
constexpr int SequenceGapMs = 400;
// The gap is waited for in slices, so that the call is still watched.
constexpr int SequenceGapSlices = 4;
// Bytes after ESC that one sequence may take at most; a longer run is cut
// there and what follows is keys again.
constexpr int LongestSequence = 32;

// The warning of the call's last minutes: due once MinuteTick has seen
// them, shown at the next wait for a key, and only once.
constexpr int WarningMinutes = 2;
bool TimeWarningDue = false;
bool TimeWarningShown = false;
// Set while the caller is told that the time is up: nothing else ends the
// call meanwhile, so that it ends for time.
bool EndingForTime = false;

// Clock minutes of waiting left before the inactivity end.
uint8_t IdleCountdown = 0;
// True while GetKey waits in a remote call; only then does the idle
// countdown run.
bool WaitingForKey = false;

// How long one wait for a key blocks at most, so that every new minute is
// still seen.
constexpr int WaitSliceMs = 1000;

SourcedKey LocalKey() { return {static_cast<uint8_t>(Platform::ReadLocalKey()), KeySource::Local}; }
SourcedKey CallerKey() { return {ReceiveSerialChar(), KeySource::Caller}; }

OwnershipCheck CallOwnership = nullptr;
OwnershipCheck CallOwnershipAtAGlance = nullptr;

// Ends the call when a newer call of the same player has taken it over.
void WatchOwnership()
{
    if (CallOwnership && !CallOwnership())
        EndTakenOverCall();
}

// The same at a key: the glance, and the full look only when it says no.
void GlanceAtOwnership()
{
    if (CallOwnershipAtAGlance && !CallOwnershipAtAGlance())
        WatchOwnership();
}

// A newer call of the same player asks the copy it takes over from to look
// at once, rather than at its next key or minute, so that this one's moves
// are saved before the newer one reads the record.
void WatchOwnershipWhenAsked()
{
    if (Platform::CallCheckAsked())
        WatchOwnership();
}

// The caller is told once, at a wait for a key, that the call's minutes
// are nearly gone; the prompt's colour is put back after the line.
void ShowTimeWarningWhenDue()
{
    if (!TimeWarningDue || TimeWarningShown)
        return;
    TimeWarningShown = true;
    const ColorTriple color = CurrentColor;
    NewLine();
    PrintLine(Black, Yellow, Steady,
              DropInfo.MinutesLeft > 1 ? "Two minutes left on this call, Captain!"
                                       : "One minute left on this call, Captain!");
    Print(color.Background, color.Foreground, color.Blink, "");
}

// The next key, the call watched meanwhile.
SourcedKey WaitForKey()
{
    if (HaveHeldKey) {
        HaveHeldKey = false;
        CheckCall();
        return HeldKey;
    }
    if (DropInfo.LocalMode) {
        // A local call has no minute watch of its own: ownership is looked at
        // once a minute here.
        int minute = Platform::ReadMinuteOfDay();
        for (;;) {
            WatchHangupSignal();
            WatchOwnershipWhenAsked();
            if (Platform::LocalKeyReady())
                return LocalKey();
            if (Platform::LocalKeyboardEnded())
                EndCall(CarrierLost);
            Platform::WaitForInput(WaitSliceMs);
            if (const int now = Platform::ReadMinuteOfDay(); now != minute) {
                minute = now;
                WatchOwnership();
            }
        }
    }
    if (SerialCharReady()) {
        CheckCall();
        return CallerKey();
    }
    if (Platform::LocalKeyReady()) {
        CheckCall();
        return LocalKey();
    }
    IdleCountdown = InactivityLimit;
    WaitingForKey = true;
    SourcedKey localKey{0, KeySource::Local};
    bool haveLocalKey = false;
    for (;;) {
        CheckCall();
        ShowTimeWarningWhenDue();
        if (Platform::LocalKeyReady()) {
            localKey = LocalKey();
            haveLocalKey = true;
            break;
        }
        if (SerialCharReady())
            break;
        Platform::WaitForInput(WaitSliceMs);
    }
    // A caller's byte wins over a local key read in the same pass.
    SourcedKey key = localKey;
    if (SerialCharReady())
        key = CallerKey();
    else if (!haveLocalKey)
        key = {0, KeySource::Caller};
    WaitingForKey = false;
    CheckCall();
    return key;
}

bool KeyReadyFrom(KeySource source)
{
    return source == KeySource::Caller ? SerialCharReady() : Platform::LocalKeyReady();
}

// The next byte of a sequence from where its ESC came, if it comes within
// the gap that a terminal leaves at most between the bytes of one key.
bool NextByteOfSequence(KeySource source, uint8_t* byte)
{
    for (int slice = 0; !KeyReadyFrom(source); ++slice) {
        if (slice == SequenceGapSlices)
            return false;
        WatchHangupSignal();
        CheckCall();
        Platform::WaitForInput(SequenceGapMs / SequenceGapSlices);
    }
    *byte = source == KeySource::Caller ? ReceiveSerialChar() : static_cast<uint8_t>(Platform::ReadLocalKey());
    return true;
}

void HoldKey(uint8_t byte, KeySource source)
{
    HeldKey = {byte, source};
    HaveHeldKey = true;
}

// What the bytes after an ESC were.
struct EscapeRead {
    bool LoneEscape = false; // the Escape key itself
    CursorKey Cursor = CursorKey::None;
};

CursorKey CursorOfFinalByte(uint8_t final)
{
    switch (final) {
    case 'A': return CursorKey::Up;
    case 'B': return CursorKey::Down;
    case 'C': return CursorKey::Right;
    case 'D': return CursorKey::Left;
    default: return CursorKey::None;
    }
}

// The PC keyboard's scan codes of the four cursor keys.
CursorKey CursorOfScanCode(uint8_t scanCode)
{
    switch (scanCode) {
    case 72: return CursorKey::Up;
    case 80: return CursorKey::Down;
    case 77: return CursorKey::Right;
    case 75: return CursorKey::Left;
    default: return CursorKey::None;
    }
}

// Reads the rest of an escape sequence after its ESC, as ECMA-48 forms
// them: CSI (ESC [) or SS3 (ESC O), parameter and intermediate bytes, then
// the final byte. Only a final A, B, C or D with nothing but digits and
// semicolons before it (a modifier such as Shift) is a cursor key. A byte
// that no sequence holds ends it and stays the next key. ESC followed by
// anything else, or by nothing within the gap, is the Escape key itself.
EscapeRead ReadEscapeSequence(KeySource source)
{
    uint8_t byte = 0;
    if (!NextByteOfSequence(source, &byte))
        return {.LoneEscape = true};
    if (byte != '[' && byte != 'O') {
        // A key of its own, after Escape itself: a key typed just after
        // Escape is never lost.
        HoldKey(byte, source);
        return {.LoneEscape = true};
    }
    const bool csi = byte == '[';
    bool plain = true;
    for (int length = 1; length < LongestSequence; ++length) {
        if (!NextByteOfSequence(source, &byte))
            return {};
        // The Linux console's function keys: ESC [ [ and one letter.
        if (csi && length == 1 && byte == '[') {
            if (NextByteOfSequence(source, &byte) && (byte < 0x40 || byte > 0x7e))
                HoldKey(byte, source);
            return {};
        }
        if (byte >= 0x40 && byte <= 0x7e)
            return {.Cursor = plain ? CursorOfFinalByte(byte) : CursorKey::None};
        if (byte >= 0x20 && byte <= 0x3f) {
            plain = plain && ((byte >= '0' && byte <= '9') || byte == ';');
            continue;
        }
        HoldKey(byte, source);
        return {};
    }
    return {};
}

} // namespace

void SetCallOwnershipCheck(OwnershipCheck check, OwnershipCheck glance)
{
    CallOwnership = check;
    CallOwnershipAtAGlance = glance;
}

void WatchHangupSignal()
{
    if (Platform::HangupRequested() && !EndingForTime)
        EndCall(CarrierLost);
}

void OpenCallLine()
{
    if (!DropInfo.LocalMode)
        Platform::OpenCallerLine(CallerLineSetting, CallerLineOffers);
    // The local channel of the program that started the game, when it
    // gives one, is the local screen and keyboard.
    if (const std::string local = Platform::LocalChannelSetting(); !local.empty() && !Platform::OpenLocalChannel(local))
        Diagnostic("SABREWAKE_LOCAL is \"" + local + "\", not fd:N of an open descriptor: no local channel.");
    Platform::OpenLocalKeyboard();
    ReleaseDiagnosticsAfterLineOpened();
}

bool CarrierDetected() { return Platform::CarrierPresent(); }
bool SerialCharReady() { return Platform::CallerByteReady(); }
uint8_t ReceiveSerialChar() { return Platform::ReadCallerByte(); }

void CheckCall()
{
    if (DropInfo.LocalMode || EndingForTime)
        return;
    WatchHangupSignal();
    WatchOwnershipWhenAsked();
    if (!CarrierDetected())
        EndCall(CarrierLost);
    const auto minute = static_cast<uint16_t>(Platform::ReadMinuteOfDay());
    if (minute != LastMinute) {
        LastMinute = minute;
        MinuteTick();
    }
}

void MinuteTick()
{
    // In a wider type, so that the bottom of the 16-bit range does not wrap
    // round to a call without limit; the minutes the sysop added on the
    // local channel count first.
    const int left = std::min(DropInfo.MinutesLeft + Platform::TakeAddedMinutes(), 32767) - 1;
    if (left < 1) {
        // The caller hears why the line goes quiet; a hang-up found while
        // the line goes out does not change why the call ended.
        EndingForTime = true;
        NewLine();
        PrintLine(Black, Yellow, Steady, "Your time is up for this call, Captain. Fair winds!");
        EndCall(TimeLimitExceeded);
    }
    DropInfo.MinutesLeft = static_cast<int16_t>(left);
    if (left <= WarningMinutes)
        TimeWarningDue = true;
    WatchOwnership();
    if (!WaitingForKey)
        return;
    IdleCountdown = static_cast<uint8_t>(IdleCountdown - 1);
    if (IdleCountdown == 1) {
        SendSerialChar(7);
    } else if (IdleCountdown == 0) {
        SendSerialChar(7);
        SendSerialChar(7);
        SendSerialChar(7);
        Delay(1000);
        EndCall(UserInactive);
    }
}

KeyPress GetKeyPress()
{
    for (;;) {
        const SourcedKey key = WaitForKey();
        GlanceAtOwnership();
        if (key.Source == KeySource::Local && key.Byte == 0) {
            // The local keyboard's cursor and function keys: 0, then the
            // scan code, which always follows at once.
            if (!Platform::LocalKeyReady())
                return {};
            const auto scanCode = static_cast<uint8_t>(Platform::ReadLocalKey());
            if (const CursorKey cursor = CursorOfScanCode(scanCode); cursor != CursorKey::None)
                return {.Cursor = cursor};
            continue;
        }
        if (key.Byte != 27)
            return {.Character = static_cast<char>(key.Byte)};
        const EscapeRead sequence = ReadEscapeSequence(key.Source);
        if (sequence.LoneEscape)
            return {.Character = 27};
        if (sequence.Cursor != CursorKey::None)
            return {.Cursor = sequence.Cursor};
    }
}

char GetKey()
{
    for (;;) {
        const KeyPress key = GetKeyPress();
        if (key.Cursor == CursorKey::None)
            return key.Character;
    }
}

std::string InputLine(int maxLength, bool upperCase)
{
    std::string line;
    for (;;) {
        const auto key = static_cast<uint8_t>(GetKey());
        if (key == 13)
            break;
        const bool ignored = (key >= 1 && key <= 6) || key == 9 || key == 14 || key == 15 ||
                             (key >= 17 && key <= 28) || key >= 128;
        if (ignored)
            continue;
        if (key == 8 || key == 16 || key == 127) {
            if (!line.empty()) {
                line.pop_back();
                EraseChar();
            }
            continue;
        }
        char c = static_cast<char>(key);
        if (upperCase)
            c = UpperKey(c);
        const ColorTriple color = CurrentColor;
        if (static_cast<int>(line.size()) >= maxLength) {
            Print(color.Background, color.Foreground, color.Blink, "\a");
            continue;
        }
        line.push_back(c);
        Print(color.Background, color.Foreground, color.Blink, std::string(1, c));
    }
    NewLine();
    return line;
}

void PromptAndWait(std::string_view prompt, PcColor foreground)
{
    Print(Black, foreground, Steady, prompt);
    GetKey();
    for (size_t i = 0; i < prompt.size(); ++i)
        EraseChar();
}

void PressReturn() { PromptAndWait("Press <RETURN> to continue...", LightCyan); }
