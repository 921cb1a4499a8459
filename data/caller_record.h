// The caller's own record in a game that several lines share.
//
// The newest call of a player owns his record. Claiming the slot gives the
// call the next call number of that slot in "sabrcall.dat"; a call whose
// number is no longer the slot's has been taken over (the same player on
// another line, or a copy the BBS failed to stop) and ends at its next key
// or minute, or at its next step on the record, saving first what it had
// not saved (its moves and turns). The claim asks the copy of such a call
// (found by the slot's lock, which every call of the slot holds) to look at
// once, and waits a few seconds for it to end before it reads the record,
// so that the newer call goes on from the older one's moves; one that ends
// later (stuck, or on another host) saves them as another line's change,
// which the newer call takes up.
//
// Other lines change the record of a player in a call: a battle against him,
// the daily maintenance. So every save reads the record again under the
// players' lock and puts this call's own changes on top of what is there
// now: SavedPlayer is the record as this call last read or wrote it, and
// only the fields in which CurrentPlayer differs from it are this call's
// (counts and gold as a difference, everything else as the new value). The
// command menu takes up other lines' changes the same way before it is
// drawn, and shows the notices that an attacker left in the slot's call
// record.
//
// A change of the caller's gold, crew or guns is decided on the record as
// the file holds it after the last wait for a key or pause, and written at
// once, in one step under the lock (ChangeOwnRecord, or FightPlayerAt for
// a battle): decided on a record read before a wait and saved later, it
// would overdraw when another line took from the same record meanwhile (a
// loss of $500 applied to the nothing that the other line's winner left),
// and an unsaved spend standing across a wait would let that winner take
// the same gold again. Only that change is written; the call's other
// changes (its moves) wait for its next save as they always did, and the
// identity change's No still undoes both (PlayerAtLastSave). What a command
// shows before its prompts comes from the record taken up after the last
// wait (CatchUp). In the SABREWAKE_UNLOCKED twin none of this happens:
// changes stay in memory until the saves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/player_record.h"
#include "data/record_fields.h"
#include "platform/step_journal.h"

// A battle fought against a player by another line, for his next menu.
struct BattleNotice {
    ShortString<20> Attacker;  // the attacker's alias
    Flag AttackerWon;          // the attacked ship was sunk
    Real48 Gold;               // what the attacked player lost, or won
    Word16 Crew;               // crew he lost
    Word16 Guns;               // guns he threw overboard
};

static_assert(sizeof(BattleNotice) == 32);
static_assert(offsetof(BattleNotice, Attacker) == 0);
static_assert(offsetof(BattleNotice, AttackerWon) == 21);
static_assert(offsetof(BattleNotice, Gold) == 22);
static_assert(offsetof(BattleNotice, Crew) == 28);
static_assert(offsetof(BattleNotice, Guns) == 30);

constexpr int NoticesKept = 3;

// One slot's record of "sabrcall.dat", record n for slot n; a missing
// record is all zeros.
struct CallRecord {
    Word32 CallNumber;                    // the slot's newest call
    uint8_t NoticeCount;                  // 0..NoticesKept, oldest first
    BattleNotice Notices[NoticesKept];
};

static_assert(sizeof(CallRecord) == 101);
static_assert(offsetof(CallRecord, CallNumber) == 0);
static_assert(offsetof(CallRecord, NoticeCount) == 4);
static_assert(offsetof(CallRecord, Notices) == 5);

// CurrentPlayer as the user file held it when this call last read or wrote
// it; set with CurrentPlayer by the claim, the reloads and every write.
extern PlayerRecord SavedPlayer;
// CurrentPlayer as the call's saves (SavePlayer, a battle with a player)
// last left it, without the changes written at once since
// (ChangeOwnRecord), other lines' changes taken up into it as into
// CurrentPlayer: what the identity change's No goes back to.
extern PlayerRecord PlayerAtLastSave;
// This call's number for its slot, from the claim.
extern uint32_t OwnCallNumber;

// Makes this call the slot's newest, drops the notices of earlier calls,
// waits a short while for the copies of older calls of the slot that still
// run to save and end, and loads CurrentPlayer from the slot; sets
// PlayerSlot.
void ClaimPlayer(int32_t slot);
// CurrentPlayer read again from its slot, dropping this call's unsaved
// changes.
void ReloadPlayer();
// CurrentPlayer back to PlayerAtLastSave, which is written at once: this
// call's changes since its last save undone, those written at once
// included, other lines' kept (gold left below nothing counts as none). A
// call that has been taken over ends after it. Without locks, ReloadPlayer.
void DropUnsavedChanges();
// Writes CurrentPlayer to PlayerSlot with other lines' changes kept; nothing
// while the slot is negative, nor when the file holds the record already. A
// call that has been taken over writes its changes all the same (the newer
// call takes them up) and ends.
void SavePlayer();
// The same as the last change of a step, which it commits: the step's other
// changes (its log lines) are made with the record or not at all.
void SavePlayerWith(StepJournal& step);
// False once a newer call of the same player has claimed the slot.
bool CallStillOurs();
// The same at the cost of one read, for every key: the slot's call number
// read without the lock from the call record kept open since the claim.
// False may be wrong (a record torn by a write at the same moment), so a
// no is confirmed by CallStillOurs; a yes may be late only when the file
// was replaced meanwhile, which the next full look finds.
bool CallStillOursAtAGlance();
// The caller's record and the ship table as the files now hold them become
// the base of this call's own changes, so that the next saves replace what
// was written meanwhile: after the sysop utilities program, whose changes
// the game has always overwritten. What the identity change's No goes back
// to stays the call's last save, with the program's changes.
void RebaseOnFiles();

// Other lines' changes to the caller's record taken up, so that what the
// call shows or decides next stands on the record as the file holds it.
// A call that has been taken over ends. The record and the call's number
// are glanced at first without the lock; only something new there makes
// the look under it.
void CatchUp();
// One step under the players' lock: other lines' changes taken up, then
// change(own) decides on that record and changes it, and what it changed
// is written at once (the call's other changes wait for its next save).
// change does no output (which can wait on a slow line). A call that has
// been taken over ends. Without locks change only changes CurrentPlayer,
// saved when it always was.
void ChangeOwnRecord(const std::function<void(PlayerRecord& own)>& change);
// The same, change adding to the step the changes of other files that go
// with the record's (a lottery ticket's pot, a ship taken, a log line): the
// record and they are written together, as one step.
void ChangeOwnRecord(const std::function<void(PlayerRecord& own, StepJournal& step)>& change);

// Before a menu: other lines' changes to the caller's record and to the
// ship table taken up, and the notices of battles fought against the
// caller since the last menu, oldest first.
std::vector<BattleNotice> CatchUpWithOtherLines();

// A battle with the player at slot. Under the players' lock the caller's
// record takes up other lines' changes and *them is read afresh; fight(us,
// them) then tells whether the battle is still on and, if so, fights it
// on the two records. Then both are written, a notice is left for them and
// the log gets the line logLine() gives after the battle, all in one step;
// returns whether the battle was fought.
bool FightPlayerAt(int32_t slot, PlayerRecord* them, const std::function<std::string()>& logLine,
                   const std::function<bool(PlayerRecord& us, PlayerRecord& them)>& fight);
