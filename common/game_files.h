// The files of a game directory, one constant for each name as the programs
// spell it, and the drop file's one number that the game and the programs
// beside it agree on. Names are matched without regard to letter case, so
// where one file has two spellings both reach it; the spelling given is the
// one a file takes when it is created.
#pragma once

#include <cstdint>

// ---- The drop file ----------------------------------------------------------------

// Looked for by the game as "dorinfo1.def"; BBSes, and sabrnode, write
// "DORINFO1.DEF", the name the sysop's messages give.
constexpr const char* DropFileName = "dorinfo1.def";
constexpr const char* DropFileWrittenName = "DORINFO1.DEF";
// The drop file of 32-bit doors: read in DOOR32.SYS's layout when it is
// given by this name, and looked for where a directory has no DORINFO1.DEF.
constexpr const char* Door32FileName = "door32.sys";
constexpr const char* Door32ShownName = "DOOR32.SYS";

// The security level from which the game offers cheat mode, unless the
// sysop sets another in the environment variable below (the scale of levels
// is the BBS's: some run to 99, some give their sysops 100). sabrnode gives
// no caller this level or one above it, and keeps the variable from the game.
constexpr int16_t CheatLevel = 32000;
constexpr const char* CheatLevelVariable = "SABREWAKE_CHEAT_LEVEL";

// ---- The game's own files ------------------------------------------------------------

constexpr const char* ConfigFileName = "SABR.CFG";
// The user file; sabrout rewrites it too.
constexpr const char* UserFileName = "SABR.usr";
// The ship table: saved as "sabrship.dat", loaded as "Sabrship.dat".
constexpr const char* ShipFileName = "sabrship.dat";
constexpr const char* ShipFileLoadName = "Sabrship.dat";
// The game log: written as "sabr.log", shown as "SABR.log", the name the
// caller sees in the missing-file line when there is no log.
constexpr const char* LogFileName = "sabr.log";
constexpr const char* LogFileShownName = "SABR.log";
// The date of the last daily maintenance and the Spanish Armada's square.
constexpr const char* DayFileName = "SABR.DAY";
// Last month's best captain, two lines ready for the bulletin.
constexpr const char* KingFileName = "sabrking.sco";
// The top-ten bulletin for the BBS, unless the configuration names another.
constexpr const char* DefaultBulletinFileName = "SABRHIGH.ASC";
constexpr const char* PotFileName = "SABR.POT";
// The sysop's report where standard error is the caller's line.
constexpr const char* ReportFileName = "SABR.ERR";

// ---- Files the sysop provides -------------------------------------------------------

// The title picture for ANSI callers, and the help file of the H command.
constexpr const char* TitleFileName = "SABR.ANS";
constexpr const char* HelpFileName = "SABR.hlp";
// The sysop utilities program of the * command.
constexpr const char* SysopUtilitiesFileName = "SABRDEMO.EXE";

// ---- sabrout's work files -----------------------------------------------------------

// The copy of the user file without the removed player, and the old user
// file while it is set aside.
constexpr const char* RemovalCopyFileName = "sabrsabr.bak";
constexpr const char* RemovalOldFileName = "sabrold.bak";

// ---- The league of boards ---------------------------------------------------------

// The league file, written by the sysop: the league, this board, the
// coordinator and the members, and the mailer's directories
// (docs/sysop.md). The game offers the league's standings only where it
// exists; sabrleague reads it.
constexpr const char* LeagueFileName = "SABR.LEA";
// The standings of every board as sabrleague last took them in, the newest
// from each board; sabrleague's own.
constexpr const char* LeagueStandingsFileName = "sabrleag.dat";
// The league's standings for the BBS and the game's end of the call,
// written by sabrleague like the top-ten bulletin.
constexpr const char* LeagueBulletinFileName = "SABRLEAG.ASC";
// sabrleague's log: a line for every packet sent, taken in or refused.
constexpr const char* LeagueLogFileName = "sabrleag.log";

// ---- Several lines on one directory ---------------------------------------------------

// The lock file: never written. The copies of the game and sabrout take POSIX
// record locks on its bytes, one byte for each thing they share.
constexpr const char* LockFileName = "SABR.LCK";
// The calls of each slot: the number of the slot's newest call, and notices
// of battles fought against the player while he is in a call.
constexpr const char* CallFileName = "sabrcall.dat";
// The treasure ships taken in calls that have not yet saved the ship table,
// ten records as in "sabrship.dat": a taken one marked sunk.
constexpr const char* TakenShipsFileName = "sabrtook.dat";

// The journal of a step that changes several files: what the step will
// write, synced before any of it is, so that the next copy can finish the
// step when the one that began it dies (platform/step_journal.h).
constexpr const char* JournalFileName = "sabrjrnl.dat";

// The byte of the lock file that each lock lies on. A step that holds one
// lock while it takes another takes them in this order.
enum class GameLock : int64_t {
    Day = 0,     // the daily maintenance and SABR.DAY
    Players = 1, // SABR.usr, sabrcall.dat, the bulletin and sabrking.sco
    Ships = 2,   // sabrship.dat and sabrtook.dat
    Pot = 3,     // SABR.POT
    Log = 4,     // sabr.log
    // Held shared by every call from its first look at the user file to its
    // end; sabrout's removal takes it alone, or does not run.
    Calls = 5,
    // The journal of a step that changes several files: taken last, by a
    // step that holds the locks of every file it changes, and by the copy
    // that finishes a step another left unfinished.
    Journal = 6,
    // sabrleague's work on the league's files and the outbound; taken by
    // sabrleague alone, never with another.
    League = 7,
};

// Every call holds the byte SlotLockBase + its slot shared from its claim of
// the slot to its end, so that a newer call of the same player finds the
// copy of an older call still running (its process, by the lock) and none
// of a copy that has ended, however it ended.
constexpr int64_t SlotLockBase = int64_t{1} << 30;
