// Drives a real program of the build (build/sabrewake unless told) as a BBS
// would: in a game directory, the caller on a pseudo-terminal (as a device
// or as standard input and output) or a socket, or a local call with keys
// on standard input, the clock set with faketime. A test types keys and
// checks the exact bytes the caller receives, the local copy, the files
// left behind and the exit code; a benchmark times the same steps.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/types.h>

#include "tests/kit/game_directory.h"

namespace kit {

using namespace std::chrono_literals;

enum class Line {
    Local,  // COM0: keys on standard input, the screen on standard output
    Device, // SABREWAKE_COM1=/dev/pts/N, the driver holding the master
    Stdio,  // the pseudo-terminal as standard input and output
    Socket, // a socket as descriptor 3, SABREWAKE_COM1=fd:3
    Telnet, // the same socket speaking telnet, SABREWAKE_COM1=telnet:3
};

struct CallOptions {
    Line How = Line::Device;
    // A faketime setting, e.g. "2026-07-04 09:05:00" (frozen) or
    // "@2026-07-04 09:05:00 x60" (running 60 times as fast); empty: real time.
    std::string FakeTime;
    // A file that holds the faketime setting in place of FakeTime, read at
    // every reading of the clock: the test moves the clock by rewriting it.
    std::string FakeTimeFile;
    std::map<std::string, std::string> Environment;
    std::vector<std::string> Arguments;
    std::string Program; // empty: build/sabrewake
    // A limit on the size of any file the game writes (RLIMIT_FSIZE), so
    // that a write fails as on a full disk; 0: none.
    long FileSizeLimit = 0;
    // False: SABREWAKE_COM1 is not set for the line (a DOOR32.SYS names it).
    bool PortVariable = true;
    // Standard error is the caller's line too (Stdio: the terminal, as a BBS
    // that gives the door one terminal for all three; a socket line: the
    // socket); Errors() stays empty.
    bool ErrorsOnLine = false;
    // Where standard error goes otherwise: a pipe, a regular file, or a
    // pseudo-terminal of its own (the sysop's console); Errors() collects
    // what the program writes there in each case.
    enum class ErrorStream { Pipe, File, Terminal };
    ErrorStream ErrorsTo = ErrorStream::Pipe;
    // The account (user and group number) the program runs as, when the
    // tests run as root and need an ordinary one; -1: the tests' own.
    int Account = -1;
    // A local channel (a socket as descriptor 4, SABREWAKE_LOCAL=fd:4) in
    // place of standard input and output as the local keyboard and screen:
    // Local(), WaitForLocal and TypeLocally are then the channel's, and
    // StandardOutput() holds what came on standard output.
    bool LocalChannel = false;
};

class Call {
public:
    Call(const std::string& directory, CallOptions options);
    Call(const GameDirectory& directory, CallOptions options) : Call(directory.Path(), std::move(options)) {}
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // Keys from the caller (or, in a local call, from the local keyboard).
    void Type(std::string_view keys);
    // The caller's key, bytes times, as fast as the line takes them,
    // reading what the game sends meanwhile.
    void Flood(size_t bytes, char key);
    // Keys from the local keyboard of a remote call.
    void TypeLocally(std::string_view keys);
    // Ends the local keyboard's input (closes the local channel).
    void CloseLocalKeyboard();

    // Waits until the caller has received the text after what the last
    // wait consumed; returns the bytes from there up to the end of the text.
    // A missing text fails (kit::Fail) and returns what came.
    std::string WaitFor(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Waits for whichever of the texts comes first after the mark, moves the
    // mark past it and returns its index; -1 (and a failure) when none came.
    int WaitForAny(const std::vector<std::string>& texts, std::chrono::milliseconds timeout = 10s);
    // The same on the local screen (standard output).
    std::string WaitForLocal(std::string_view text, std::chrono::milliseconds timeout = 10s);
    // Keeps reading what comes for the given time.
    void Drain(std::chrono::milliseconds time);
    // The first text a wait looked for in vain; empty while every wait found
    // its text.
    const std::string& FirstMiss() const { return firstMiss_; }

    // Everything the caller has received so far.
    const std::string& Caller() const { return caller_; }
    const std::string& Local() const { return local_; }
    const std::string& Errors() const { return errors_; }
    // Standard output, when the local screen is a local channel.
    const std::string& StandardOutput() const { return standardOutput_; }

    // Closes the master side of the pseudo-terminal: the caller hangs up.
    void Hangup();
    // On a socket line: waits until the game has taken in every byte typed,
    // reading what it sends meanwhile.
    void WaitUntilRead(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // The caller leaves: a remote caller hangs up, a local call's keyboard
    // ends.
    void Leave();
    void Signal(int signal);

    // Waits for the program to end; its exit code, or -1 on a timeout (the
    // program is then killed) or a death by signal.
    int Wait(std::chrono::milliseconds timeout = 15s);
    bool Running();

    // The program's process, for readings from /proc while it runs, and its
    // resource use once it has ended.
    pid_t Pid() const { return child_; }
    const rusage& Usage() const { return usage_; }
    // When the program was started, and when the bytes that completed the
    // last wait arrived.
    std::chrono::steady_clock::time_point Started() const { return started_; }
    std::chrono::steady_clock::time_point LastArrival() const { return lastArrival_; }

private:
    void Pump(std::chrono::milliseconds timeout);
    void Reap(int options);
    // Where the local screen comes from: standard output or the channel.
    int LocalSource() const { return options_.LocalChannel ? channel_ : screen_; }
    std::string& StreamFor(int descriptor);
    void Missed(std::string_view text, const std::string& report);

    CallOptions options_;
    pid_t child_ = -1;
    int exitCode_ = -1;
    bool ended_ = false;
    rusage usage_{};
    int master_ = -1;    // the caller's side of the pseudo-terminal or socket
    int heldSlave_ = -1; // keeps the terminal open before the game opens it
    int keyboard_ = -1;  // the game's standard input, when it is a pipe
    int screen_ = -1;    // the game's standard output, when it is a pipe
    int errorPipe_ = -1; // the game's standard error (a pipe or a terminal's master side)
    std::unique_ptr<GameDirectory> errorsFileDirectory_; // holds standard error as a file
    int channel_ = -1;   // our side of the local channel
    std::string caller_;
    std::string local_;
    std::string standardOutput_;
    std::string errors_;
    size_t callerMark_ = 0;
    size_t localMark_ = 0;
    std::string firstMiss_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastArrival_;
};

// A wait's step in the bytes a driver has received, from the mark up to
// which earlier waits consumed them: the bytes up to the end of the text,
// the mark moved past it (false, nothing moved, while the text has not
// come; *searched, when given, keeps where the next search goes on from, so
// that a long screen is not searched over and over); and the index of
// whichever of the texts comes first, the mark moved past it (-1 while none
// has come).
bool TakeUpTo(const std::string& bytes, size_t& mark, std::string_view text, std::string* part,
              size_t* searched = nullptr);
int TakeFirstOf(const std::string& bytes, size_t& mark, const std::vector<std::string>& texts);

// An ANSI colour sequence as the door sends it, e.g. Sgr(14) for yellow.
std::string Sgr(int foreground, int background = 0, bool blink = false);

// Paths of the programs under test.
std::string SabrewakePath();
std::string SabroutPath();
std::string SabrleaguePath();
std::string SabrnodePath();

} // namespace kit
