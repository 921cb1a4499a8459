// The player record and the user file "SABR.usr": 120-byte records, no
// header, record n at byte 120 * n; the record number is the player's slot.
// Every access holds the players' lock for its step (a step that holds it
// already only counts it), so that a record is read or written whole while
// other lines work on the same file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/game_files.h"
#include "common/real48.h"
#include "data/record_fields.h"
#include "platform/checked_files.h"
#include "platform/step_journal.h"

struct PlayerRecord {
    ShortString<35> RealName;  // the caller's name, key of the record
    ShortString<20> Alias;     // the pirate name others see; unique
    ShortString<20> ShipName;  // without a leading "The "; unique
    Word16 Guns;
    Real48 GoldBuried;         // on Treasure Island
    Real48 GoldOnBoard;        // in the ship's hold
    Word16 Crew;
    Word16 XPlane;             // north-south, 1 south .. 13 north
    Word16 YPlane;             // east-west, 1 west .. 13 east
    Flag Afloat;
    Word16 Inactive;           // days without play
    Word16 TurnsLeft;
    ShortString<16> Reserved;  // ReservedFill at enrolment, never read
};

static_assert(sizeof(PlayerRecord) == 120);
static_assert(offsetof(PlayerRecord, RealName) == 0);
static_assert(offsetof(PlayerRecord, Alias) == 36);
static_assert(offsetof(PlayerRecord, ShipName) == 57);
static_assert(offsetof(PlayerRecord, Guns) == 78);
static_assert(offsetof(PlayerRecord, GoldBuried) == 80);
static_assert(offsetof(PlayerRecord, GoldOnBoard) == 86);
static_assert(offsetof(PlayerRecord, Crew) == 92);
static_assert(offsetof(PlayerRecord, XPlane) == 94);
static_assert(offsetof(PlayerRecord, YPlane) == 96);
static_assert(offsetof(PlayerRecord, Afloat) == 98);
static_assert(offsetof(PlayerRecord, Inactive) == 99);
static_assert(offsetof(PlayerRecord, TurnsLeft) == 101);
static_assert(offsetof(PlayerRecord, Reserved) == 103);

constexpr int64_t PlayerRecordSize = sizeof(PlayerRecord);

// The caller's own record, loaded by FindPlayer and changed by every command.
extern PlayerRecord CurrentPlayer;
// Another player's record while it is read: name scans, maintenance,
// telescope, attacks, statistics.
extern PlayerRecord OtherPlayer;
// Work space of the roster and the top ten.
extern PlayerRecord ScratchPlayer;
// The caller's slot; negative until FindPlayer or EnrolPlayer sets it.
extern int32_t PlayerSlot;

// The number of whole records in the user file (a torn last record does not
// count).
int32_t CountPlayers();
void ReadPlayer(int32_t slot, PlayerRecord* record);
// Writes the record over its slot and syncs it; a failed write leaves the
// old record. With a step, the write is the step's, made at its commit.
void WritePlayer(int32_t slot, const PlayerRecord& record, StepJournal* step = nullptr);
// Writes the record at the next whole slot, syncs it and returns that slot;
// a failed append leaves the file cut back to its whole records. With a
// step (whose players' lock is held), made at its commit.
int32_t AppendPlayer(const PlayerRecord& record, StepJournal* step = nullptr);

// Records read at a time by a scan: 240 KB, large enough that a read costs
// about what the largest reads do, small enough for the stack and the
// processor's second-level cache.
constexpr int32_t PlayerScanBlock = 2048;

// Reads the user file in large blocks, in one open, in slot order, holding
// the players' lock from its start to its end: shared, so that other lines
// read beside it (inside a step that holds the lock alone, it stays alone).
struct PlayerScan {
    RecordFile File;
    int32_t Count = 0;      // whole records in the file
    int32_t Next = 0;       // slot of the next record to hand out
    int32_t BlockStart = 0; // slot of the first record in the block
    int32_t BlockCount = 0; // records in the block
    PlayerRecord Block[PlayerScanBlock];
};

void StartPlayerScan(PlayerScan* scan);
// The next record, or null after the last.
PlayerRecord* NextPlayer(PlayerScan* scan, int32_t* slot = nullptr);
// Moves on to the next block, BlockCount records from slot BlockStart;
// false after the last.
bool NextPlayerBlock(PlayerScan* scan);
void EndPlayerScan(PlayerScan* scan);

// Calls visit(slot, record) for every record in slot order until it returns
// false: one consistent read, under the players' lock. A visit keeps what
// it needs and shows nothing: output could wait on a slow line.
template <typename Visit>
void ForEachPlayer(Visit visit)
{
    PlayerScan scan;
    StartPlayerScan(&scan);
    bool going = true;
    while (going && NextPlayerBlock(&scan)) {
        for (int32_t i = 0; going && i < scan.BlockCount; ++i)
            going = visit(scan.BlockStart + i, static_cast<const PlayerRecord&>(scan.Block[i]));
    }
    EndPlayerScan(&scan);
}
