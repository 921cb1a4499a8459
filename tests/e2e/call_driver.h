// Drives the real build/sabrewake as a BBS would: a scratch game directory,
// a drop file, the caller on a pseudo-terminal (as a device or as standard
// input and output) or a local call with keys on standard input, the clock
// set with faketime. A test types keys and checks the exact bytes the caller
// receives, the local copy, the files left behind and the exit code.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace e2e {

using namespace std::chrono_literals;

// A game directory of its own, removed at the end of the test.
class GameDirectory {
public:
    GameDirectory();
    ~GameDirectory();
    GameDirectory(const GameDirectory&) = delete;
    GameDirectory& operator=(const GameDirectory&) = delete;

    const std::string& Path() const { return path_; }
    std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }
    void Write(std::string_view name, std::string_view contents) const;
    std::string Read(std::string_view name) const;
    bool Exists(std::string_view name) const;
    void Remove(std::string_view name) const;
    // Every file name in the directory, sorted.
    std::vector<std::string> Files() const;
    // Name and contents of every file, for before/after comparisons.
    std::map<std::string, std::string> Snapshot() const;

private:
    std::string path_;
};

struct DropFileFields {
    std::string FirstName = "John";
    std::string LastName = "Smith";
    std::string Port = "COM1";
    std::string Graphics = "1";
    std::string Security = "10";
    std::string Minutes = "60";
};

// The drop file's twelve lines, CR LF ended.
std::string DropFile(const DropFileFields& fields = {});

enum class Line {
    Local,   // COM0: keys on standard input, the screen on standard output
    Device,  // SABREWAKE_COM1=/dev/pts/N, the test holding the master
    Stdio,   // the pseudo-terminal as standard input and output
    Socket,  // a socket as descriptor 3, SABREWAKE_COM1=fd:3
    Telnet,  // the same socket speaking telnet, SABREWAKE_COM1=telnet:3
};

struct CallOptions {
    Line How = Line::Device;
    // A faketime setting, e.g. "2026-07-04 09:05:00" (frozen) or
    // "@2026-07-04 09:05:00 x60" (running 60 times as fast); empty: real time.
    std::string FakeTime;
    std::map<std::string, std::string> Environment;
    std::vector<std::string> Arguments;
    std::string Program; // empty: build/sabrewake
    // A limit on the size of any file the game writes (RLIMIT_FSIZE), so
    // that a write fails as on a full disk; 0: none.
    long FileSizeLimit = 0;
};

class Call {
public:
    Call(const GameDirectory& directory, CallOptions options);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Keys from the caller (or, in a local call, from the local keyboard).
    void Type(std::string_view keys);
    // Keys from the local keyboard of a remote call.
    void TypeLocally(std::string_view keys);
    // Ends the local keyboard's input.
    void CloseLocalKeyboard();

    // Waits until the caller has received the text after what the last
    // wait consumed; returns the bytes from there up to the end of the text.
    // A missing text fails the test and returns what came.
    std::string WaitFor(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Waits for whichever of the texts comes first after the mark, moves the
    // mark past it and returns its index; -1 (and a failure) when none came.
    int WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout = 10s);
    // The same on the local screen (standard output).
    std::string WaitForLocal(std::string_view text, std::chrono::milliseconds timeout = 10s);

    // Everything the caller has received so far.
    const std::string& Caller() const { return caller_; }
    const std::string& Local() const { return local_; }
    const std::string& Errors() const { return errors_; }

    // Closes the master side of the pseudo-terminal: the caller hangs up.
    void Hangup();
    void Signal(int signal);

    // Waits for the program to end; its exit code, or -1 on a timeout (the
    // program is then killed) or a death by signal.
    int Wait(std::chrono::milliseconds timeout = 15s);
    bool Running();
    pid_t Pid() const { return child_; }

private:
    void Pump(std::chrono::milliseconds timeout);
    std::string& StreamFor(int descriptor);

    CallOptions options_;
    pid_t child_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
    int master_ = -1;       // the caller's side of the pseudo-terminal or socket
    int heldSlave_ = -1;    // keeps the terminal open before the game opens it
    int keyboard_ = -1;     // the game's standard input, when it is a pipe
    int screen_ = -1;       // the game's standard output, when it is a pipe
    int errorPipe_ = -1;    // the game's standard error
    std::string caller_;
    std::string local_;
    std::string errors_;
    size_t callerMark_ = 0;
    size_t localMark_ = 0;
};

// An ANSI colour sequence as the door sends it, e.g. Sgr(14) for yellow.
std::string Sgr(int foreground, int background = 0, bool blink = false);

// Path of the program under test.
std::string SabrewakePath();
std::string SabroutPath();

} // namespace e2e
