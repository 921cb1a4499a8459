// A step that changes several files, whole across a crash. The step first
// gathers what it will write (files written whole, bytes at an offset of a
// file of records, a replacement written and synced beside its file), under
// the locks of every file it changes; Commit then writes all of it to the
// journal "sabrjrnl.dat" with a checksum and syncs it, makes the changes and
// removes the journal. A copy that dies on the way leaves the journal; the
// next taking of any lock by any copy (FinishInterruptedStep, from the
// locks of platform/file_locks.h) makes the changes again from it, which
// leaves every file as the step would have, or drops a journal that is not
// whole, since then no file was touched yet. The files keep their own
// formats byte for byte; the journal costs one sync more than the step's own.
// The soak test's twin without locks (SABREWAKE_UNLOCKED=1) writes no
// journal: it makes the changes one by one, as before there was one.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "common/game_files.h"
#include "platform/checked_files.h"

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
    // A file written anew (StartReplacingRecords), put in place by the step.
    void Replacement(RecordFile& copy, std::source_location where = std::source_location::current());
    // The journal written and synced, every change made, the journal removed,
    // the locks released. A failure ends the run; once the journal is synced
    // the next copy finishes the step.
    void Commit(std::source_location where = std::source_location::current());

    enum class Kind : uint8_t { WholeFile = 1, BytesAt = 2, Replacement = 3 };
    struct Change {
        Kind What;
        std::string Name;   // the file (for a replacement, its temporary file)
        std::string Target; // a replacement's file
        int64_t Offset = 0;
        std::string Bytes;
    };

private:
    std::vector<Change> Changes;
    std::vector<GameLock> Held;
    std::vector<RecordFile> Copies; // replacements not yet closed
};

// Finishes, or drops when its journal is not whole, the step that a copy
// began and did not live to finish; nothing when there is none.
void FinishInterruptedStep(std::source_location where = std::source_location::current());
