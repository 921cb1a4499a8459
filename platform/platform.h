// The one seam between sabrewake and the operating system: the caller's
// line, the local keyboard and screen, the clock, files and processes.
// Everything above this header reaches the system only through it; the one
// implementation is platform/platform_*.cpp, a file for each section below.
// Operations report failures (a DOS error number, or false) and never decide
// what the game does about them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/clock_reading.h"

namespace Platform {

// ---- Start-up ------------------------------------------------------------------

// What SIGHUP and SIGTERM do in a program that links the platform.
enum class HangupSignals {
    Default, // as the program was started with: normally they end it
    Watched, // they only set HangupRequested and cut short a wait or a pause
    // Watched, and SIGINT (Ctrl-C at a console tool's prompts) as well.
    WatchedWithInterrupt,
};

// The platform's start-up, made once by each program before its first call
// to the line, the keyboard or the screen: the hang-up signals as asked
// (and, where they are watched, the signal of AskToCheckCall too);
// SIGPIPE and SIGXFSZ ignored, so that a write to a closed line or past a
// file-size limit fails like a full disk; and the local screen shows code
// page 437 in UTF-8 when it is a terminal in a UTF-8 locale.
void StartUp(HangupSignals hangup);

// ---- The caller's line (the serial port COM1..COM4) ----------------------

// What SABREWAKE_COMn says of port index 0..3; empty when it is unset (or
// set to nothing).
std::string PortSetting(int portNumber);
// True when the descriptor is open in this process.
bool DescriptorIsOpen(int descriptor);
// Whether a telnet line starts with the door's offers to echo and to
// suppress go-ahead: made where nobody may have negotiated with the client,
// left out where the BBS speaks telnet with it itself and has done so.
enum class TelnetOffers { Made, LeftOut };
// Opens the line as a setting of SABREWAKE_COMn says: empty or "stdio"
// (standard input and output), a device path, "fd:N" or "telnet:N". A line
// that cannot be opened has no carrier. The local screen is off where
// standard output is the line itself.
void OpenCallerLine(std::string_view setting, TelnetOffers offers = TelnetOffers::Made);
// True when the line is standard input and output; then there is neither
// a local screen nor a local keyboard.
bool CallerLineIsStdio();
// True when standard output is the local screen, not the caller's line.
bool LocalScreenIsStandardOutput();
// True when standard error is surely the sysop's and not the caller's: a
// regular file, or a terminal other than the caller's line (before the line
// is open, other than standard input and output, where the caller may be).
// A pipe, a socket or a device may lead to the caller: a BBS may copy what
// its door writes there onto the caller's screen.
bool StandardErrorIsTheSysops();
bool CarrierPresent();
// The caller's keys come through a receive buffer of a few KB, as a serial
// port's; what comes while it is full is lost. CR LF and CR NUL are one CR.
bool CallerByteReady();
uint8_t ReadCallerByte();
// Hands one byte to the line; false when the line has failed.
bool WriteCallerByte(uint8_t byte);
// Hands bytes to the line up to where its hold-back is full, and then sends
// what it holds; returns how many it took (all of them once the line has
// failed). The caller checks the call again before the rest.
size_t WriteCallerBytes(const uint8_t* bytes, size_t size);

// ---- Local keyboard and screen ---------------------------------------------

// What SABREWAKE_LOCAL says; empty when it is unset.
std::string LocalChannelSetting();
// "fd:N": descriptor N, a socket or pipe that the program starting the game
// handed down, becomes the local screen and keyboard in place of standard
// output and input: the local copy goes there, and the bytes read from it
// are the sysop's keys, as a non-terminal standard input's are, except that
// byte 255 starts a request of two or three bytes (LocalChannelRequest).
// The channel's end is not the caller's hang-up. False, and nothing
// changes, when the setting is not "fd:" and an open descriptor.
bool OpenLocalChannel(std::string_view setting);
// The requests on the local channel after byte 255: 255 itself is key 255;
// AddMinutes and one byte 1..255 add that many minutes to the call.
enum LocalChannelRequest : uint8_t { AddMinutesRequest = 'M' };
constexpr uint8_t LocalChannelEscape = 255;
// The minutes that the local channel has asked to add since the last time,
// looking at the channel without waiting.
int TakeAddedMinutes();

// Starts reading standard input as the local keyboard (raw when a terminal).
void OpenLocalKeyboard();
bool LocalKeyReady();
// The next local key, waiting for it; -1 once the keyboard's input ended.
int ReadLocalKey();
bool LocalKeyboardEnded();

// For a console tool: one key from standard input without echo, waiting
// for it (the terminal's Ctrl-C still interrupts); -1 at the end of input
// or once a watched signal has come.
int ReadOneKeyWithoutEcho();
// For a console tool: the next byte of standard input as the terminal
// delivers it (a line at a time, echoed); -1 at the end of input or once a
// watched signal has come.
int ReadConsoleByte();

// One byte of the local copy of the call (standard output, or nothing when
// the caller's line is standard output).
void WriteLocalByte(uint8_t byte);
void WriteLocalBytes(const uint8_t* bytes, size_t size);
// Text of code page 437 as the local screen shows it: bytes 128..255 in
// UTF-8 when the screen is a UTF-8 terminal, so that none of them can form
// a control sequence there.
std::string LocalScreenText(std::string_view text);
// One line of the sysop's diagnostics: standard output, or standard error
// when standard output is the caller's line.
void WriteDiagnosticLine(std::string_view line);
// One line to standard error, after whatever output is held back.
void WriteErrorLine(std::string_view line);

// Sends whatever the line and the local screen hold back.
void FlushOutput();

// Blocks until a caller byte or a local key may be waiting, a signal came,
// or timeoutMs passed.
void WaitForInput(int timeoutMs);
void PauseMilliseconds(int milliseconds);

// True once SIGHUP or SIGTERM (or a watched SIGINT) has been received.
bool HangupRequested();
// The watched signal that came first, 0 while none has, and its name
// ("SIGHUP", "SIGTERM", "SIGINT").
int HangupSignalNumber();
std::string HangupSignalName();

// ---- Clock -------------------------------------------------------------------

// The common record, by the name the platform's users know it.
using ClockReading = ::ClockReading;
ClockReading ReadClock();
// The minute of the day, hour * 60 + minute, by the local clock; cheap
// enough for every check of the call.
int ReadMinuteOfDay();

// ---- Files -------------------------------------------------------------------
// Names are matched without regard to letter case within their directory;
// a file that is not there yet keeps the spelling given. Only "no such
// file" counts as missing: any other failure to look is an error. Symbolic
// links are followed, and a file reached through one is rewritten beside
// itself, so that the link stays a link. Every function that can fail
// returns 0 or a DOS error number.

// The path of the existing entry that matches the name, or the name itself
// when there is none.
int ResolveFileName(std::string_view path, std::string* resolved);
int FileExists(std::string_view path, bool* exists);
int IsDirectory(std::string_view path, bool* directory);

// The whole file in *contents.
int ReadWholeFile(std::string_view path, std::string* contents);
// The same when the file is there; *exists false, and no error, when it is not.
int ReadWholeFileIfThere(std::string_view path, std::string* contents, bool* exists);
// What a file is, links followed.
enum class FileKind { Regular, Directory, Fifo, CharacterDevice, BlockDevice, Socket, Other };
// At most limit bytes from the start of the file, when it is a regular one
// (*kind Regular). A file of any other kind is not read, nor opened, since a
// FIFO may wait for ever and a device never end: *kind says what it is and
// *contents stays empty.
int ReadStartOfFile(std::string_view path, size_t limit, std::string* contents, FileKind* kind);
// Replaces the file with contents through a temporary file beside it and a
// rename, so that a failure leaves the old file whole. The new file keeps
// the old one's mode; a file this account may not write is error 5 and
// stays as it is.
// A file that holds exactly contents already is not written again.
int ReplaceWholeFile(std::string_view path, std::string_view contents);
// The same, but the directory is not synced: its path goes to
// *directoryToSync, for SyncDirectoryOf once the caller's locks are free.
int ReplaceWholeFile(std::string_view path, std::string_view contents, std::string* directoryToSync);
// Makes the renames and new names in the directory reach the disk.
int SyncDirectoryOf(std::string_view directory);
// Creates an empty file unless one exists.
int CreateEmptyFile(std::string_view path);

// A file opened for record access, or a replacement being written.
struct OpenFile {
    int Descriptor = -1;
    bool Writable = false; // synced before it is closed
    std::string Temporary; // a replacement: written here, renamed over Target
    std::string Target;
};
int OpenForReading(std::string_view path, OpenFile* file);
// The same when the file is there; *exists false, and no error, when it is
// not: one look at the name fewer than FileExists and OpenForReading.
int OpenForReadingIfThere(std::string_view path, OpenFile* file, bool* exists);
int OpenForUpdateIfThere(std::string_view path, OpenFile* file, bool* exists);
// Creates the file empty for writing, or empties an existing one.
int CreateForWriting(std::string_view path, OpenFile* file);
// Makes what was written reach the disk.
int SyncFile(const OpenFile& file);
// Starts writing what was written at offset (size bytes) to the disk, without
// waiting, so that the sync after a long pass of writes has less left to do.
void StartWriteback(const OpenFile& file, int64_t offset, int64_t size);
int OpenForUpdate(std::string_view path, OpenFile* file);
// Reads up to size bytes at offset; *got tells how many came.
int ReadAt(const OpenFile& file, int64_t offset, void* buffer, size_t size, size_t* got);
int WriteAt(const OpenFile& file, int64_t offset, const void* buffer, size_t size);
int FileSize(const OpenFile& file, int64_t* size);
// Cuts the file back (or extends it) to size bytes.
int TruncateFile(const OpenFile& file, int64_t size);
// Syncs and closes the file; a replacement not yet finished is removed.
int CloseFile(OpenFile* file);

// A file written anew in pieces: an empty temporary file beside the file
// (beside the file a symbolic link leads to), with the old file's mode,
// open for writing; a file this account may not write is error 5.
int StartReplacement(std::string_view path, OpenFile* file);
// Syncs and closes the temporary file and renames it over the file, so that
// the file is wholly the old one or wholly the new one; the directory is
// synced after the rename. A failure removes the temporary file.
int FinishReplacement(OpenFile* file);

// The last file operation that failed, in the sysop's words: what was
// done ("write", "rename the new copy over"), to which file, and what the
// system said ("No space left on device"); Error is its DOS error number,
// 0 when none is noted. Every failing operation above notes itself.
struct FileFailure {
    int Error = 0;
    std::string Operation;
    std::string Path;
    std::string Words;
};
FileFailure LastFileFailure();
// Notes a failure the caller of the operations found itself (a short read).
void NoteFileFailure(FileFailure failure);
void ForgetFileFailure();

// Closes and removes the temporary file of every replacement of this run not
// yet renamed into place, so that the room it holds is free again.
void RemoveUnfinishedReplacements();

// The file a path leads to (symbolic links followed), its mode, owner and
// group, for a file written anew that is to keep them.
struct FileOwnership {
    std::string Target;
    uint32_t Mode = 0;
    uint32_t Owner = 0;
    uint32_t Group = 0;
};
int LookAtOwnership(std::string_view path, FileOwnership* facts);
// Gives the open file the owner, group and mode (owner and group only where
// they differ, which needs root or the file's owner in that group).
int GiveOwnership(const OpenFile& file, const FileOwnership& facts);
// True when the program runs as root (the effective user).
bool RunningAsRoot();
// The account's name; empty where it has none.
std::string AccountName(uint32_t owner);

// Creates an empty file only where none of that name exists yet (*created
// false when one does), as a lock that other programs see, such as a
// mailer's busy flag.
int CreateNewFile(std::string_view path, bool* created);
// Creates a directory; one that is there already is no error.
int MakeDirectory(std::string_view path);
// The names of the plain files in a directory, sorted.
int ListFiles(std::string_view directory, std::vector<std::string>* names);

// A replacement's temporary file synced and closed but not yet renamed; it
// stays among the temporaries removed when the process ends.
int CloseReplacement(OpenFile* file);
// The temporary file is no longer removed when the process ends: a journal
// names it (platform/step_journal.h).
void KeepTemporary(std::string_view temporary);
// Renames the temporary file over the target (the path a replacement
// gives), then syncs the directory.
int PutReplacementInPlace(std::string_view temporary, std::string_view target);
// Whether the path names a directory entry, spelled exactly so: one look,
// no search for another letter case.
int ExactFileExists(std::string_view path, bool* exists);
// Creates the file of exactly that name empty for writing, or empties it.
int CreateExactlyForWriting(std::string_view path, OpenFile* file);

// Removes from the directory the temporary files of replacements that no
// running program is writing: a writer holds a record lock on its temporary
// file from its creation until it has its final name, so one that no process
// holds was left by a program that ended (killed) before it finished. One
// that cannot be opened to look is left as it is; *removed counts the rest.
int RemoveAbandonedReplacements(std::string_view directory, int* removed);

// Renames a file; a DOS rename never replaces an existing file.
int RenameFile(std::string_view from, std::string_view to);
// Renames a file over another in one step: the other is replaced, and
// whoever opens the name finds the old file or the new one, never none; the
// directory is synced after.
int RenameOver(std::string_view from, std::string_view to);
int DeleteFile(std::string_view path);

int GetCurrentDirectory(std::string* directory);
int ChangeDirectory(std::string_view directory);
// The absolute path of a name in the current directory.
int FullPath(std::string_view name, std::string* path);

// ---- Locks -------------------------------------------------------------------
// POSIX record locks (fcntl) on single bytes of one lock file, which is
// created when missing and never written, so that the copies of a program on
// one directory, over NFS too, take turns. A lock belongs to the process: it
// goes when the process ends, however it ends. The file stays open while the
// process holds any lock on it; a byte locked again by the same process is
// only counted, in the mode it was first taken. Built with
// SABREWAKE_UNLOCKED=1 (the soak test's twin) every lock is a no-op.

enum class LockMode { Shared, Exclusive };
// DOS's "lock violation": another process holds a conflicting lock.
constexpr int LockViolation = 33;

// Takes the lock on the byte, waiting while another process holds a
// conflicting one, or with wait false returning LockViolation at once;
// 0, or a DOS error number when the file or the lock fails.
int LockFileByte(std::string_view lockFile, int64_t byte, LockMode mode, bool wait);
// Releases one taking of the lock on the byte.
int UnlockFileByte(int64_t byte);
// Whether another process holds a lock on the byte (in any mode): *holder is
// its process id as the system reports it, 0 when none does, -1 when one
// does whose id the system does not tell.
int FindLockHolder(std::string_view lockFile, int64_t byte, int* holder);
// False in the build made with SABREWAKE_UNLOCKED=1.
bool LocksInForce();

// ---- Processes ---------------------------------------------------------------

// The value of the environment variable; empty when it is unset.
std::string EnvironmentSetting(std::string_view name);

// Starts the program directly (no shell, no arguments) with the terminals
// and signal dispositions as they were before the game, waits for it and
// takes them again. False when it could not be started.
bool RunProgram(std::string_view path);

// Asks another process, by its id, to look at once whether its call is
// still its own: a signal whose default is to be ignored, so that a process
// that is not a copy of the game (an id that another host's lock reported
// over NFS) comes to no harm. False when it cannot be asked: no such
// process, or one of another account, or an id not known (0 or below).
bool AskToCheckCall(int processId);
// True once after another copy of the game has asked this one to look at
// its call (only in a program whose hang-up signals are watched).
bool CallCheckAsked();

// Gives the terminals back as they were, removes the temporary file of any
// replacement left unfinished, flushes and ends the process.
[[noreturn]] void ExitProcess(int code);
// The same, ended by the signal as though it had not been watched, so that
// whoever started the program sees what stopped it.
[[noreturn]] void ExitBySignal(int signal);

} // namespace Platform
