#include "tests/fuzz/fuzz_kit.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/checked_files.h"
#include "door/door_link.h"
#include "platform/platform.h"
#include "game/game_state.h"

// The game's call flags, which the program's main file defines; here the
// fuzz targets are the program.
bool CheatMode = false;
bool ExpertMode = false;
bool CrewRestless = false;
bool IdentityChanged = false;
bool TargetHere = false;

namespace FuzzKit {
namespace {

namespace fs = std::filesystem;

std::string ScratchDirectory;
int GameEnd = -1;   // the game's side of the caller's line
int CallerEnd = -1; // the caller's side
std::string LineSetting; // the line as SABREWAKE_COMn would say it

void RemoveScratch()
{
    std::error_code ignored;
    if (!ScratchDirectory.empty())
        fs::remove_all(ScratchDirectory, ignored);
}

[[noreturn]] void ThrowFileError(int number, int) { throw FileError{number}; }

void SetNonBlocking(int descriptor) { fcntl(descriptor, F_SETFL, fcntl(descriptor, F_GETFL) | O_NONBLOCK); }

std::string Drain(int descriptor)
{
    std::string taken;
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got <= 0)
            return taken;
        taken.append(buffer, static_cast<size_t>(got));
    }
}

} // namespace

void StartOnce()
{
    if (!ScratchDirectory.empty())
        return;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/sabrewake-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0)
        Fail("no scratch directory");
    ScratchDirectory = pattern;
    std::atexit(RemoveScratch);
    // The local screen is standard output; libFuzzer reports on standard error.
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    close(null);
    signal(SIGPIPE, SIG_IGN);
    DropInfo = DropFileInfo{};
    DropInfo.LocalMode = true;
}

void CatchFileErrors() { SetFileErrorHandler(ThrowFileError); }

void WriteFile(const std::string& name, std::string_view contents)
{
    std::ofstream(name, std::ios::binary | std::ios::trunc).write(contents.data(),
                                                                   static_cast<std::streamsize>(contents.size()));
}

std::string ReadFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

void RemoveFile(const std::string& name)
{
    std::error_code ignored;
    fs::remove(name, ignored);
}

void StartRemoteCall()
{
    if (GameEnd < 0) {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0)
            Fail("no socket pair");
        GameEnd = ends[0];
        CallerEnd = ends[1];
        SetNonBlocking(GameEnd);
        SetNonBlocking(CallerEnd);
        LineSetting = "fd:" + std::to_string(GameEnd);
    }
    Drain(GameEnd);
    Drain(CallerEnd);
    DropInfo.LocalMode = false;
    DropInfo.PortNumber = 0;
    DropInfo.MinutesLeft = INT16_MAX;
    Platform::OpenCallerLine(LineSetting);
}

void TypeKeys(std::string_view keys)
{
    const ssize_t written = write(CallerEnd, keys.data(), keys.size());
    Expect(written == static_cast<ssize_t>(keys.size()), "the keys do not fit the line");
}

std::string TakeCallerOutput()
{
    Platform::FlushOutput();
    return Drain(CallerEnd);
}

void Fail(const char* what)
{
    std::fprintf(stderr, "fuzz property broken: %s\n", what);
    std::abort();
}

} // namespace FuzzKit
