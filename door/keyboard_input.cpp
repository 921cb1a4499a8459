// Keys and lines from the caller and the local keyboard, and the watch over
// the call: carrier, minutes left and inactivity.
#include <algorithm>
#include <string>

#include "door/door_internal.h"
#include "door/door_link.h"
#include "platform/platform.h"

uint16_t LastMinute = 0;
uint8_t InactivityLimit = 6;

namespace {

// Clock minutes of waiting left before the inactivity end.
uint8_t IdleCountdown = 0;
// True while GetKey waits in a remote call; only then does the idle
// countdown run.
bool WaitingForKey = false;

// How long one wait for a key blocks at most, so that every new minute is
// still seen.
constexpr int WaitSliceMs = 1000;

char LocalKey() { return static_cast<char>(Platform::ReadLocalKey()); }

OwnershipCheck CallOwnership = nullptr;

// Ends the call when a newer call of the same player has taken it over.
void WatchOwnership()
{
    if (CallOwnership && !CallOwnership())
        EndTakenOverCall();
}

// The next key, the call watched meanwhile.
char WaitForKey()
{
    if (DropInfo.LocalMode) {
        // A local call has no minute watch of its own: ownership is looked at
        // once a minute here.
        int minute = Platform::ReadMinuteOfDay();
        for (;;) {
            WatchHangupSignal();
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
        return static_cast<char>(ReceiveSerialChar());
    }
    if (Platform::LocalKeyReady()) {
        CheckCall();
        return LocalKey();
    }
    IdleCountdown = InactivityLimit;
    WaitingForKey = true;
    char localKey = 0;
    bool haveLocalKey = false;
    for (;;) {
        CheckCall();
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
    char key = localKey;
    if (SerialCharReady())
        key = static_cast<char>(ReceiveSerialChar());
    else if (!haveLocalKey)
        key = 0;
    WaitingForKey = false;
    CheckCall();
    return key;
}

} // namespace

void SetCallOwnershipCheck(OwnershipCheck check) { CallOwnership = check; }

void WatchHangupSignal()
{
    if (Platform::HangupRequested())
        EndCall(CarrierLost);
}

void OpenCallLine()
{
    if (!DropInfo.LocalMode)
        Platform::OpenCallerLine(CallerLineSetting);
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
    if (DropInfo.LocalMode)
        return;
    WatchHangupSignal();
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
    if (left < 1)
        EndCall(TimeLimitExceeded);
    DropInfo.MinutesLeft = static_cast<int16_t>(left);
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

char GetKey()
{
    const char key = WaitForKey();
    WatchOwnership();
    return key;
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
