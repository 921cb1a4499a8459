// The local screen: the sysop's copy of the call on standard output, or on
// the local channel that the program starting the game hands it
// (SABREWAKE_LOCAL), shown in UTF-8 on a UTF-8 terminal, and the sysop's
// diagnostics.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include "platform/code_page.h"
#include "platform/platform.h"
#include "platform/platform_internal.h"

namespace Platform {

LocalScreen Screen;

bool WriteAll(int descriptor, const uint8_t* data, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR || errno == EAGAIN) {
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

// A local console in a UTF-8 locale shows code page 437 in UTF-8.
void StartLocalScreen()
{
    Screen.Utf8 = false;
    if (!isatty(Screen.Descriptor))
        return;
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    if (!codeset || strcasecmp(codeset, "UTF-8") != 0)
        return;
    Screen.Utf8 = CodePage::Utf8Available();
}

void FlushScreen()
{
    if (Screen.Output.empty())
        return;
    if (!WriteAll(Screen.Descriptor, Screen.Output.data(), Screen.Output.size())) {
        // A console that went away, or a channel closed: the call goes on.
        Screen.Enabled = false;
        if (!Screen.OnChannel)
            Screen.DiagnosticsOnOutput = false;
    }
    Screen.Output.clear();
}

void StandardOutputIsTheLine()
{
    Screen.DiagnosticsOnOutput = false;
    if (!Screen.OnChannel)
        Screen.Enabled = false;
}

std::string LocalChannelSetting()
{
    const char* setting = std::getenv("SABREWAKE_LOCAL");
    return setting ? setting : "";
}

bool OpenLocalChannel(std::string_view setting)
{
    if (setting.substr(0, 3) != "fd:")
        return false;
    const std::string number(setting.substr(3));
    char* end = nullptr;
    errno = 0;
    const long descriptor = std::strtol(number.c_str(), &end, 10);
    if (number.empty() || errno != 0 || *end != '\0' || descriptor < 0 || descriptor > 65535 ||
        !DescriptorIsOpen(static_cast<int>(descriptor)))
        return false;
    FlushScreen();
    // The channel is the game's own: a program it starts does not hold it.
    fcntl(static_cast<int>(descriptor), F_SETFD, FD_CLOEXEC);
    Screen.Descriptor = static_cast<int>(descriptor);
    Screen.OnChannel = true;
    Screen.Enabled = true;
    StartLocalScreen();
    Keyboard.Descriptor = static_cast<int>(descriptor);
    Keyboard.OnChannel = true;
    return true;
}

std::string LocalScreenText(std::string_view text)
{
    if (!Screen.Utf8)
        return std::string(text);
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 128)
            shown += CodePage::Utf8Of(byte);
        else
            shown.push_back(c);
    }
    return shown;
}

void WriteLocalByte(uint8_t byte) { WriteLocalBytes(&byte, 1); }

void WriteLocalBytes(const uint8_t* bytes, size_t size)
{
    while (size > 0 && Screen.Enabled) {
        if (!Screen.Utf8) {
            const size_t taken = std::min(size, HoldBack - std::min(HoldBack, Screen.Output.size()));
            Screen.Output.Append(bytes, taken);
            bytes += taken;
            size -= taken;
        } else {
            for (; size > 0 && Screen.Output.size() < HoldBack; ++bytes, --size) {
                if (*bytes >= 128)
                    Screen.Output.Append(CodePage::Utf8Of(*bytes));
                else
                    Screen.Output.push_back(*bytes);
            }
        }
        if (Screen.Output.size() >= HoldBack)
            FlushScreen();
    }
}

namespace {

void WriteTextLine(int descriptor, std::string_view line)
{
    FlushOutput();
    std::string text(line);
    text.push_back('\n');
    WriteAll(descriptor, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

} // namespace

void WriteDiagnosticLine(std::string_view line)
{
    WriteTextLine(Screen.DiagnosticsOnOutput ? STDOUT_FILENO : STDERR_FILENO, line);
}

void WriteErrorLine(std::string_view line) { WriteTextLine(STDERR_FILENO, line); }

void FlushOutput()
{
    FlushLine();
    FlushScreen();
}

} // namespace Platform
