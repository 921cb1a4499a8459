// A step that changes several files, whole across a crash. The step first
// gathers what it will write (files written whole, bytes at an offset of a
// file of records, a patch of every record of one), under the locks of every file it changes; Commit then writes all of
// it to the journal "sabrjrnl.dat" with a checksum and syncs it, makes the changes and removes the journal. A copy that
// dies on the way leaves the journal; the next taking of any lock by any copy (FinishInterruptedStep, from the locks of
// platform/file_locks.h) makes the changes again from it, which leaves every file as the step would have, or drops a
// journal that is not whole, since then no file was touched yet. The files keep their own formats byte for byte; the
// journal costs one sync more than the step's own. The soak test's twin without locks (SABREWAKE_UNLOCKED=1) writes no
// journal: it makes the changes one by one, as before there was one.
#pragma once

#include <cstdint>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.h"
#include "platform/checked_files.h"

// New bytes for the first Records records of a file of fixed-size records,
// written over them in place by one pass through the file: the same bytes
// at an offset of every record, a column of values (one for each record, at
// one offset) and values for some records alone (at another offset). Every
// value is the field's new value, not a change to it, so a pass made again
// over one made in part leaves the same file: with the patch in the step's
// journal, a pass over a large file is whole across a crash at the cost of
// a journal of a few bytes a record rather than a second copy of the file.
struct RecordPatch {
    int64_t RecordSize = 0;
    int64_t Records = 0;
    struct Field {
        int64_t Offset = 0;
        std::string Value;
    };
    std::vector<Field> InEvery;
    int64_t ColumnOffset = 0;
    int64_t ColumnWidth = 0;
    std::string Column; // ColumnWidth bytes a record, in record order
    int64_t SomeOffset = 0;
    int64_t SomeWidth = 0;
    std::string Some; // a 4-byte record number, then SomeWidth bytes; in record order

    void AddToColumn(const void* value) { Column.append(static_cast<const char*>(value), ColumnWidth); }
    void AddForOne(int64_t record, const void* value);
};

class StepJournal {
public:
    StepJournal() = default;
    // Releases the locks the step held; a step not committed changes nothing.
    ~StepJournal();
    StepJournal(const StepJournal&) = delete;
    StepJournal& operator=(const StepJournal&) = delete;

    // Takes the lock until the step's end (the locks in their order, as
    // common/game_files.h gives it).
    void Hold(GameLock lock, std::source_location where = std::source_location::current());
    // The file's new contents, written whole through a temporary file.
    void WholeFile(std::string_view name, std::string contents);
    // What the step writes whole into the file so far, or nothing.
    const std::string* Pending(std::string_view name) const;
    // Bytes written over the file at offset; where they reach past its end
    // they are added (the file created when missing).
    void BytesAt(std::string_view name, int64_t offset, const void* bytes, size_t size);
    // Bytes set in the records of a file in place, in one pass over it
    // (see RecordPatch).
    void PatchRecords(std::string_view name, RecordPatch patch);
    // The journal written and synced, every change made, the journal removed,
    // the locks released. A failure ends the run; once the journal is synced
    // the next copy finishes the step.
    void Commit(std::source_location where = std::source_location::current());

    enum class Kind : uint8_t { WholeFile = 1, BytesAt = 2, Replacement = 3, PatchRecords = 4 };
    struct Change {
        Kind What;
        std::string Name;   // the file (for a replacement, its temporary file)
        std::string Target; // a replacement's file
        int64_t Offset = 0;
        std::string Bytes;
        std::shared_ptr<const RecordPatch> Patch; // a patch the step made, written from where it lies
    };

private:
    std::vector<Change> Changes;
    std::vector<GameLock> Held;
    std::vector<RecordFile> Copies; // replacements not yet closed
};

// Finishes, or drops when its journal is not whole, the step that a copy
// began and did not live to finish; nothing when there is none.
void FinishInterruptedStep(std::source_location where = std::source_location::current());
