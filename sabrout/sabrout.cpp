// SABROUT: the sysop's tool that lists the players of the user file or
// removes every record of one player, by copying the others into a new file
// and putting it in the old one's place. Run by hand in the game directory.
// A removal moves the players behind the removed one up a slot, under the
// feet of any call that holds a slot number: so it runs only while no call
// is in progress (it takes the lock that every call holds shared, or
// refuses), and a call that starts meanwhile waits for it.
#include <iostream>
#include <string>
#include <vector>

#include "common/game_files.h"
#include "common/letter_case.h"
#include "common/printable_name.h"
#include "data/player_record.h"
#include "platform/checked_files.h"
#include "platform/file_locks.h"
#include "platform/platform.h"

namespace {

// Whether the current removal found at least one record.
bool Found = false;
// Whether a removal of this run has put its new user file in place.
bool UserFileReplaced = false;
// --force: as root, change a user file that another account owns.
bool Force = false;
// Where the user file leads, with symbolic links followed, when that is
// elsewhere: the work files are written beside it there, so that the link
// stays a link. Empty while it is the game directory's own file.
std::string WorkDirectory;

// A work file's path: beside the file the user file leads to.
std::string WorkFile(const char* name) { return WorkDirectory.empty() ? name : WorkDirectory + "/" + name; }

void Write(std::string_view text) { std::cout << text << std::flush; }
void WriteLine(std::string_view text = "") { std::cout << text << '\n' << std::flush; }

// A name from the user file as the screen shows it: only its printable
// characters, the code page's upper half as the terminal shows it, so that
// no escape sequence in a name reaches the screen. A name typed here is in
// the terminal's own encoding and keeps only its printable characters.
std::string Shown(std::string_view name) { return Platform::LocalScreenText(PrintableName(name)); }

// SIGHUP, SIGTERM and Ctrl-C are taken between two steps, never inside a
// removal's renames: the user file is always the old one or the new one,
// and the last lines say which before the tool ends by the signal.
[[noreturn]] void StopOnSignal()
{
    WriteLine();
    WriteLine("SABROUT stopped by " + Platform::HangupSignalName() + ".");
    if (UserFileReplaced)
        WriteLine("The players are in sabr.usr, the new one that the last removal wrote.");
    else
        WriteLine("The players are in sabr.usr, which is unchanged.");
    Platform::ExitBySignal(Platform::HangupSignalNumber());
}

// A line from the keyboard; false at the end of input.
bool ReadLine(std::string* line)
{
    line->clear();
    int byte = Platform::ReadConsoleByte();
    if (byte < 0 && Platform::HangupRequested())
        StopOnSignal();
    if (byte < 0)
        return false;
    for (; byte >= 0 && byte != '\n'; byte = Platform::ReadConsoleByte()) {
        if (line->size() < 255)
            line->push_back(static_cast<char>(byte));
    }
    if (Platform::HangupRequested())
        StopOnSignal();
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

const char* ErrorMeaning(int error)
{
    switch (error) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 100: return "disk read error";
    case 101: return "disk write error";
    default: return "file error";
    }
}

// How far a removal has come, so that a stop on an error can say which file
// holds the players and how to put things right before running again. The
// user file is there, whole, at every stage: the new one is renamed over it
// in one step, the old players kept meanwhile in a copy beside it.
enum class Stage { Reading, OldCopyBeside, NewFileInPlace };
Stage Progress = Stage::Reading;

// Whether the file is there, as far as can be told while reporting an error.
bool SeemsThere(std::string_view name)
{
    bool exists = false;
    return Platform::FileExists(name, &exists) == 0 && exists;
}

void TellWhereThePlayersAre(int error)
{
    switch (Progress) {
    case Stage::Reading:
        if (!SeemsThere(UserFileName)) {
            if (SeemsThere(WorkFile(RemovalOldFileName))) {
                WriteLine("There is no sabr.usr; sabrold.bak holds the players of an interrupted run.");
                WriteLine("Rename sabrold.bak to sabr.usr, then run SABROUT again.");
            } else {
                WriteLine("There is no sabr.usr here: run SABROUT in the game's directory.");
            }
        } else if (error == 5 && SeemsThere(WorkFile(RemovalOldFileName))) {
            WriteLine("The players are in sabr.usr, which is unchanged. sabrold.bak is left over from an");
            WriteLine("earlier run and is in the way: check it, delete it, and run SABROUT again.");
        } else {
            WriteLine("The players are in sabr.usr, which is unchanged.");
        }
        break;
    case Stage::OldCopyBeside:
        // The copy of the old players is this run's own, and the user file
        // still holds them.
        Platform::DeleteFile(WorkFile(RemovalOldFileName));
        WriteLine("The players are in sabr.usr, which is unchanged.");
        break;
    case Stage::NewFileInPlace:
        WriteLine("The players are in sabr.usr; sabrold.bak holds the old copy and may be deleted.");
        break;
    }
}

[[noreturn]] void StopOnFileError(int error, int sourceLine)
{
    const Platform::FileFailure failure = Platform::LastFileFailure();
    WriteLine();
    WriteLine("SABROUT stopped: " + std::string(ErrorMeaning(error)) + " (DOS error " + std::to_string(error) +
              ", line " + std::to_string(sourceLine) + ").");
    if (failure.Error == error)
        WriteLine("Cannot " + failure.Operation + (failure.Path.empty() ? "" : " " + PrintableName(failure.Path)) +
                  ": " + failure.Words + ".");
    if (!WorkDirectory.empty())
        WriteLine("sabr.usr is a link: the files named below are in " + PrintableName(WorkDirectory) + ".");
    TellWhereThePlayersAre(error);
    Platform::ExitProcess(error);
}

void ShowBanner()
{
    WriteLine();
    WriteLine("                          _____________ SABROUT_____________");
    WriteLine("                         |                                  |");
    WriteLine("                         |     SABREWAKE OLD USER TRASHER   |");
    WriteLine("                         |           Version 1.01           |");
    WriteLine("                         |    (c) 1992 Saltmarsh Software   |");
    WriteLine("                         |__________________________________|");
    WriteLine();
}

// No user file, no game here: stop before the lock file is made beside it.
void StopWithoutAUserFile()
{
    bool exists = false;
    if (int error = Platform::FileExists(UserFileName, &exists))
        StopOnFileError(error, __LINE__);
    if (!exists)
        StopOnFileError(2, __LINE__);
}

void ListUserRecords()
{
    WriteLine();
    WriteLine("Player ");
    WriteLine("Number - Real Name (Alias)");
    WriteLine(std::string(67, '='));
    StopWithoutAUserFile();
    // One consistent read, shown after the lock is released.
    std::vector<std::string> lines;
    ForEachPlayer([&](int32_t slot, const PlayerRecord& record) {
        lines.push_back(std::to_string(slot) + ".     " + Shown(record.RealName.Get()) + " (" +
                        Shown(record.Alias.Get()) + ")");
        return true;
    });
    for (const std::string& line : lines) {
        if (Platform::HangupRequested())
            StopOnSignal();
        WriteLine(line);
    }
    if (Platform::HangupRequested())
        StopOnSignal();
}

// A signal during the copy: the copy goes, the user file was never touched.
[[noreturn]] void AbandonRemoval(RecordFile& copy, PlayerScan* scan, const std::string& name)
{
    CloseRecords(copy);
    EndPlayerScan(scan);
    if (int error = Platform::DeleteFile(WorkFile(RemovalCopyFileName)))
        StopOnFileError(error, __LINE__);
    WriteLine();
    WriteLine("The removal of " + PrintableName(name) + " was stopped before the user file was replaced.");
    StopOnSignal();
}

// The exit status when a call in progress stops a removal: DOS's "sharing
// violation", the file being in use.
constexpr int CallInProgress = 32;

[[noreturn]] void RefuseWhileACallIsInProgress()
{
    WriteLine();
    WriteLine("     A game is in progress in this directory; no one was removed.");
    WriteLine("     Run SABROUT again when no call is in progress.");
    Platform::ExitProcess(CallInProgress);
}

// Whether a record's real name is exactly the name.
bool ExactMatchExists(const std::string& name)
{
    bool found = false;
    ForEachPlayer([&](int32_t, const PlayerRecord& record) {
        found = record.RealName == name;
        return !found;
    });
    return found;
}

// Root refuses to change a user file that another account owns: the new
// file would keep its owner, but root's run is most often a slip of the
// sysop's, and SABR.LCK or a work file left behind would be root's.
[[noreturn]] void RefuseAsRoot(const Platform::FileOwnership& facts)
{
    const std::string name = Platform::AccountName(facts.Owner);
    const std::string number = std::to_string(facts.Owner);
    WriteLine();
    WriteLine("     sabr.usr belongs to the account " + (name.empty() ? number : name) +
              ", and SABROUT runs as root: no one was removed.");
    WriteLine("     Run it as that account (sudo -u " + (name.empty() ? "'#" + number + "'" : name) +
              " sabrout), or as root with --force;");
    WriteLine("     the new sabr.usr then keeps its owner, group and mode.");
    Platform::ExitProcess(5);
}

// Copies the user file to sabrold.bak, a new file of the user file's mode,
// owner and group, synced; one that is there already, left over from an
// earlier run, is in the way and stops the removal.
void KeepTheOldPlayersBeside(const std::string& userFile, const Platform::FileOwnership& facts)
{
    const std::string name = WorkFile(RemovalOldFileName);
    bool created = false;
    if (int error = Platform::CreateNewFile(name, &created))
        StopOnFileError(error, __LINE__);
    if (!created) {
        Platform::NoteFileFailure({5, "create", name, "a file of that name is in the way"});
        StopOnFileError(5, __LINE__);
    }
    Progress = Stage::OldCopyBeside;
    RecordFile old = OpenRecordsForReading(userFile);
    RecordFile copy = OpenRecordsForUpdate(name);
    if (int error = Platform::GiveOwnership(copy.File, facts))
        StopOnFileError(error, __LINE__);
    std::vector<char> bytes(512 * PlayerRecordSize);
    for (int64_t at = 0;;) {
        const size_t got = ReadSomeBytesAt(old, at, bytes.data(), bytes.size());
        if (got == 0)
            break;
        WriteBytesAt(copy, at, bytes.data(), got);
        at += static_cast<int64_t>(got);
    }
    SyncRecords(copy);
    CloseRecords(copy);
    CloseRecords(old);
}

void RemovePlayer(const std::string& typed)
{
    const std::string name = UpperString(typed);
    StopWithoutAUserFile();
    // The new user file takes the old one's place where a symbolic link
    // leads, with its mode, owner and group, as the game's rewrites do.
    Platform::FileOwnership facts;
    if (int error = Platform::LookAtOwnership(UserFileName, &facts))
        StopOnFileError(error, __LINE__);
    if (Platform::RunningAsRoot() && facts.Owner != 0 && !Force)
        RefuseAsRoot(facts);
    std::string userFile;
    if (int error = Platform::ResolveFileName(UserFileName, &userFile))
        StopOnFileError(error, __LINE__);
    if (facts.Target != userFile) {
        const size_t slash = facts.Target.rfind('/');
        WorkDirectory = slash == std::string::npos ? "." : slash == 0 ? "/" : facts.Target.substr(0, slash);
        userFile = facts.Target;
    }
    bool lockFileThere = false;
    if (int error = Platform::FileExists(LockFileName, &lockFileThere))
        StopOnFileError(error, __LINE__);
    if (!TryTakeLock(GameLock::Calls))
        RefuseWhileACallIsInProgress();
    // A lock file that root made here goes to the user file's account, so
    // that the game's calls can still take their locks on it.
    if (!lockFileThere && Platform::RunningAsRoot()) {
        RecordFile lockFile = OpenRecordsForReading(LockFileName);
        Platform::FileOwnership lockFacts = facts;
        lockFacts.Target = LockFileName;
        if (int error = Platform::GiveOwnership(lockFile.File, lockFacts))
            StopOnFileError(error, __LINE__);
        CloseRecords(lockFile);
    }
    const LockedStep step(GameLock::Players);
    // The records whose real name is the name typed, in capitals, as ever;
    // when there are none, those that are the name in any letter case.
    const bool exact = ExactMatchExists(name);
    auto removed = [&](const PlayerRecord& record) {
        return exact ? record.RealName == name : SameTextAnyCase(record.RealName.Get(), name);
    };
    PlayerScan scan;
    StartPlayerScan(&scan);
    RecordFile copy = CreateRecords(WorkFile(RemovalCopyFileName));
    if (int error = Platform::GiveOwnership(copy.File, facts)) {
        const Platform::FileFailure failure = Platform::LastFileFailure();
        CloseRecords(copy);
        Platform::DeleteFile(WorkFile(RemovalCopyFileName));
        Platform::NoteFileFailure(failure);
        StopOnFileError(error, __LINE__);
    }
    std::vector<PlayerRecord> kept;
    std::vector<std::string> deleted;
    int64_t written = 0;
    auto flush = [&] {
        WriteBytesAt(copy, written * PlayerRecordSize, kept.data(), kept.size() * sizeof(PlayerRecord));
        written += static_cast<int64_t>(kept.size());
        kept.clear();
    };
    while (const PlayerRecord* record = NextPlayer(&scan)) {
        if (Platform::HangupRequested())
            AbandonRemoval(copy, &scan, name);
        if (removed(*record)) {
            deleted.push_back(record->RealName.Get());
            Found = true;
        } else {
            kept.push_back(*record);
            if (kept.size() == 512)
                flush();
        }
    }
    flush();
    SyncRecords(copy);
    if (Platform::HangupRequested())
        AbandonRemoval(copy, &scan, name);
    CloseRecords(copy);
    EndPlayerScan(&scan);
    for (const std::string& realName : deleted) {
        WriteLine();
        WriteLine("     " + Shown(realName) + " deleted from user records.");
    }

    // The old players go to sabrold.bak beside the user file, and the new
    // file is renamed over the user file in one step, taking the old one's
    // spelling (e.g. SABR.USR from DOS): a run that ends anywhere, by a
    // crash too, leaves the user file whole, the old one or the new one.
    KeepTheOldPlayersBeside(userFile, facts);
    if (int error = Platform::RenameOver(WorkFile(RemovalCopyFileName), userFile))
        StopOnFileError(error, __LINE__);
    Progress = Stage::NewFileInPlace;
    if (int error = Platform::DeleteFile(WorkFile(RemovalOldFileName)))
        StopOnFileError(error, __LINE__);
    Progress = Stage::Reading;
    ReleaseLock(GameLock::Calls);
    UserFileReplaced = true;

    WriteLine();
    if (!Found)
        WriteLine("     " + PrintableName(name) + " not found.");
}

const char* const Usage = "Usage: sabrout [--force]\n"
                          "Lists the players of the sabrewake game in the current directory, or removes\n"
                          "every record of one player. Run it in the game's directory; a removal runs only\n"
                          "while no call is in progress. Enter alone at the name prompt lists the players\n"
                          "and ends; a real name (the drop file's, in any letter case) removes that player.\n"
                          "sabrout </dev/null lists. The new user file keeps the old one's mode, owner and\n"
                          "group, and a symbolic link stays one. As root it changes no user file that\n"
                          "another account owns unless --force is given. Exit codes: 0 done, 1 a wrong\n"
                          "argument, 5 refused as root (or access denied), 32 a call in progress (nothing\n"
                          "removed), others the DOS error number of a failed file operation (2 no user\n"
                          "file, ...). -h, --help shows this text and --version the version.";

// --help and --version answer and end; the tool takes no other argument.
void ReadArguments(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            WriteLine(Usage);
            Platform::ExitProcess(0);
        }
        if (argument == "--version") {
            WriteLine("sabrout 1.01");
            Platform::ExitProcess(0);
        }
        if (argument == "--force") {
            Force = true;
            continue;
        }
        std::cerr << "sabrout: unexpected argument \"" << argument << "\"; see sabrout --help\n";
        Platform::ExitProcess(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Platform::StartUp(Platform::HangupSignals::WatchedWithInterrupt);
    ReadArguments(argc, argv);
    SetFileErrorHandler(StopOnFileError);
    ShowBanner();
    for (;;) {
        WriteLine("Press ENTER to list players or");
        Write("Enter REAL NAME of player you wish to remove from record:");
        std::string name;
        if (!ReadLine(&name) || name.empty()) {
            ListUserRecords();
            break;
        }
        Found = false;
        RemovePlayer(name);

        WriteLine();
        Write("     <M>ore  <Q>uit:");
        const int key = Platform::ReadOneKeyWithoutEcho();
        if (key < 0 && Platform::HangupRequested())
            StopOnSignal();
        const char answer = key < 0 ? 'Q' : UpperKey(static_cast<char>(key));
        Write(std::string(1, answer));
        WriteLine();
        WriteLine();
        if (answer == 'Q') {
            WriteLine();
            break;
        }
        Found = false;
    }
    Platform::ExitProcess(0);
}
