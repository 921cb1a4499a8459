#include "platform/step_journal.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>

#include "platform/file_locks.h"
#include "platform/platform.h"

namespace {

// The journal: "SABRJRNL", the number of changes, each change (its kind,
// its two names, offset and bytes), then an FNV-1a checksum of all before.
// A journal that patches records in place starts "SABRJRN2" instead, so
// that an older build, which cannot make that change, takes the journal for
// one not whole rather than make the step's other changes without it.
constexpr std::string_view Magic = "SABRJRNL";
constexpr std::string_view PatchMagic = "SABRJRN2";

using Change = StepJournal::Change;
using Kind = StepJournal::Kind;

// FNV-1a over the journal's bytes, taken over its pieces in turn: a byte
// at a time in the first journal's form, and eight bytes at a time (little
// endian, the last few one by one) in the patching form, whose journal is
// megabytes long.
class Checksum {
public:
    explicit Checksum(bool byWords) : ByWords(byWords) {}

    void Add(std::string_view bytes)
    {
        if (!ByWords) {
            for (const char c : bytes)
                Fold(static_cast<uint8_t>(c));
            return;
        }
        while (!bytes.empty() && Waiting != 0) {
            Word[Waiting++] = bytes.front();
            bytes.remove_prefix(1);
            if (Waiting == 8) {
                FoldWord(Word);
                Waiting = 0;
            }
        }
        for (; bytes.size() >= 8; bytes.remove_prefix(8))
            FoldWord(bytes.data());
        for (const char c : bytes)
            Word[Waiting++] = c;
    }
    uint64_t Value()
    {
        for (size_t i = 0; i < Waiting; ++i)
            Fold(static_cast<uint8_t>(Word[i]));
        Waiting = 0;
        return Hash;
    }

private:
    void Fold(uint64_t value)
    {
        Hash ^= value;
        Hash *= 1099511628211ull;
    }
    void FoldWord(const char* bytes)
    {
        uint64_t value = 0;
        for (int i = 0; i < 8; ++i)
            value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[i])) << (8 * i);
        Fold(value);
    }

    bool ByWords;
    uint64_t Hash = 14695981039346656037ull;
    char Word[8] = {};
    size_t Waiting = 0;
};

void PutNumber(std::string* to, uint64_t value, int size)
{
    for (int i = 0; i < size; ++i)
        to->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

bool TakeNumber(std::string_view* from, int size, uint64_t* value)
{
    if (from->size() < static_cast<size_t>(size))
        return false;
    *value = 0;
    for (int i = 0; i < size; ++i)
        *value |= static_cast<uint64_t>(static_cast<uint8_t>((*from)[static_cast<size_t>(i)])) << (8 * i);
    from->remove_prefix(static_cast<size_t>(size));
    return true;
}

bool TakeText(std::string_view* from, int lengthSize, std::string* text)
{
    uint64_t length = 0;
    if (!TakeNumber(from, lengthSize, &length) || from->size() < length)
        return false;
    text->assign(from->substr(0, length));
    from->remove_prefix(length);
    return true;
}

// The journal's bytes as pieces to write one after another: small ones
// gathered into texts of its own, large ones (a patch's column) written
// from where the step holds them, not copied.
struct JournalText {
    std::deque<std::string> Owned;
    std::vector<std::string_view> Pieces;
    size_t Size = 0;        // bytes put so far
    bool Gathering = false; // the last piece is Owned.back(), still growing

    void Put(std::string_view bytes)
    {
        Size += bytes.size();
        if (bytes.size() >= 4096) {
            Pieces.push_back(bytes);
            Gathering = false;
            return;
        }
        if (!Gathering) {
            Owned.emplace_back();
            Pieces.emplace_back();
            Gathering = true;
        }
        Owned.back() += bytes;
        Pieces.back() = Owned.back();
    }
    void PutNumber(uint64_t value, int size)
    {
        std::string number;
        ::PutNumber(&number, value, size);
        Put(number);
    }
    // Room for a number known only once what follows it is put: where it
    // lies, for FillNumber.
    std::pair<size_t, size_t> PutNumberLater(int size)
    {
        PutNumber(0, size);
        return {Owned.size() - 1, Owned.back().size() - static_cast<size_t>(size)};
    }
    void FillNumber(std::pair<size_t, size_t> at, uint64_t value, int size)
    {
        for (int i = 0; i < size; ++i)
            Owned[at.first][at.second + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
};

// A patch's bytes, its column and its records' values as the step holds them.
void PutPatch(JournalText* text, const RecordPatch& patch)
{
    text->PutNumber(static_cast<uint64_t>(patch.RecordSize), 8);
    text->PutNumber(static_cast<uint64_t>(patch.Records), 8);
    text->PutNumber(patch.InEvery.size(), 4);
    for (const RecordPatch::Field& field : patch.InEvery) {
        text->PutNumber(static_cast<uint64_t>(field.Offset), 8);
        text->PutNumber(field.Value.size(), 8);
        text->Put(field.Value);
    }
    text->PutNumber(static_cast<uint64_t>(patch.ColumnOffset), 8);
    text->PutNumber(static_cast<uint64_t>(patch.ColumnWidth), 8);
    text->PutNumber(patch.Column.size(), 8);
    text->Put(patch.Column);
    text->PutNumber(static_cast<uint64_t>(patch.SomeOffset), 8);
    text->PutNumber(static_cast<uint64_t>(patch.SomeWidth), 8);
    text->PutNumber(patch.Some.size(), 8);
    text->Put(patch.Some);
}

JournalText Encode(const std::vector<Change>& changes)
{
    const bool patches = std::any_of(changes.begin(), changes.end(),
                                     [](const Change& change) { return change.What == Kind::PatchRecords; });
    JournalText text;
    text.Put(patches ? PatchMagic : Magic);
    text.PutNumber(changes.size(), 4);
    for (const Change& change : changes) {
        text.PutNumber(static_cast<uint8_t>(change.What), 1);
        text.PutNumber(change.Name.size(), 2);
        text.Put(change.Name);
        text.PutNumber(change.Target.size(), 2);
        text.Put(change.Target);
        text.PutNumber(static_cast<uint64_t>(change.Offset), 8);
        if (change.Patch) {
            const auto length = text.PutNumberLater(4);
            const size_t start = text.Size;
            PutPatch(&text, *change.Patch);
            text.FillNumber(length, text.Size - start, 4);
        } else {
            text.PutNumber(change.Bytes.size(), 4);
            text.Put(change.Bytes);
        }
    }
    Checksum sum(patches);
    for (const std::string_view piece : text.Pieces)
        sum.Add(piece);
    text.PutNumber(sum.Value(), 8);
    return text;
}

// A record patch as the journal holds it, its values left in the bytes.
struct PatchView {
    int64_t RecordSize = 0;
    int64_t Records = 0;
    std::vector<std::pair<int64_t, std::string_view>> InEvery;
    int64_t ColumnOffset = 0;
    int64_t ColumnWidth = 0;
    std::string_view Column;
    int64_t SomeOffset = 0;
    int64_t SomeWidth = 0;
    std::string_view Some;
};

// The patch as the step holds it, seen as the journal gives it back.
PatchView ViewOf(const RecordPatch& patch)
{
    PatchView view{patch.RecordSize, patch.Records,   {},        patch.ColumnOffset, patch.ColumnWidth, patch.Column,
                   patch.SomeOffset, patch.SomeWidth, patch.Some};
    for (const RecordPatch::Field& field : patch.InEvery)
        view.InEvery.emplace_back(field.Offset, field.Value);
    return view;
}

bool TakeBytes(std::string_view* from, std::string_view* bytes)
{
    uint64_t length = 0;
    if (!TakeNumber(from, 8, &length) || from->size() < length)
        return false;
    *bytes = from->substr(0, length);
    from->remove_prefix(length);
    return true;
}

bool TakeSigned(std::string_view* from, int64_t* value)
{
    uint64_t number = 0;
    if (!TakeNumber(from, 8, &number) || number > (uint64_t{1} << 40))
        return false;
    *value = static_cast<int64_t>(number);
    return true;
}

// A field of width bytes at offset lies inside a record.
bool InsideRecord(const PatchView& patch, int64_t offset, int64_t width) { return offset + width <= patch.RecordSize; }

// The patch, checked to stay inside its records and its own bytes; false
// for one that does not.
bool DecodePatch(std::string_view bytes, PatchView* patch)
{
    uint64_t fields = 0;
    if (!TakeSigned(&bytes, &patch->RecordSize) || patch->RecordSize <= 0 || !TakeSigned(&bytes, &patch->Records) ||
        patch->Records > (int64_t{1} << 62) / patch->RecordSize || !TakeNumber(&bytes, 4, &fields))
        return false;
    for (uint64_t i = 0; i < fields; ++i) {
        int64_t offset = 0;
        std::string_view value;
        if (!TakeSigned(&bytes, &offset) || !TakeBytes(&bytes, &value) ||
            !InsideRecord(*patch, offset, static_cast<int64_t>(value.size())))
            return false;
        patch->InEvery.emplace_back(offset, value);
    }
    if (!TakeSigned(&bytes, &patch->ColumnOffset) || !TakeSigned(&bytes, &patch->ColumnWidth) ||
        !TakeBytes(&bytes, &patch->Column) || !InsideRecord(*patch, patch->ColumnOffset, patch->ColumnWidth) ||
        static_cast<int64_t>(patch->Column.size()) != patch->Records * patch->ColumnWidth)
        return false;
    if (!TakeSigned(&bytes, &patch->SomeOffset) || !TakeSigned(&bytes, &patch->SomeWidth) ||
        !TakeBytes(&bytes, &patch->Some) || !InsideRecord(*patch, patch->SomeOffset, patch->SomeWidth) ||
        patch->Some.size() % static_cast<size_t>(4 + patch->SomeWidth) != 0 || !bytes.empty())
        return false;
    // Every record number below Records and each above the one before.
    int64_t last = -1;
    for (size_t at = 0; at < patch->Some.size(); at += static_cast<size_t>(4 + patch->SomeWidth)) {
        std::string_view number = patch->Some.substr(at, 4);
        uint64_t record = 0;
        TakeNumber(&number, 4, &record);
        if (static_cast<int64_t>(record) <= last || static_cast<int64_t>(record) >= patch->Records)
            return false;
        last = static_cast<int64_t>(record);
    }
    return true;
}

// The changes of a whole journal; false for one cut short or damaged.
bool Decode(std::string_view bytes, std::vector<Change>* changes)
{
    if (bytes.size() < Magic.size() + 12 ||
        (bytes.substr(0, Magic.size()) != Magic && bytes.substr(0, PatchMagic.size()) != PatchMagic))
        return false;
    std::string_view sum = bytes.substr(bytes.size() - 8);
    uint64_t stored = 0;
    TakeNumber(&sum, 8, &stored);
    std::string_view rest = bytes.substr(0, bytes.size() - 8);
    Checksum checksum(bytes.substr(0, PatchMagic.size()) == PatchMagic);
    checksum.Add(rest);
    if (checksum.Value() != stored)
        return false;
    rest.remove_prefix(Magic.size());
    uint64_t count = 0;
    TakeNumber(&rest, 4, &count);
    for (uint64_t i = 0; i < count; ++i) {
        Change change;
        uint64_t kind = 0;
        uint64_t offset = 0;
        if (!TakeNumber(&rest, 1, &kind) || !TakeText(&rest, 2, &change.Name) || !TakeText(&rest, 2, &change.Target) ||
            !TakeNumber(&rest, 8, &offset) || !TakeText(&rest, 4, &change.Bytes))
            return false;
        change.What = static_cast<Kind>(kind);
        change.Offset = static_cast<int64_t>(offset);
        PatchView patch;
        if (change.What == Kind::PatchRecords && !DecodePatch(change.Bytes, &patch))
            return false;
        changes->push_back(std::move(change));
    }
    return rest.empty();
}

void Check(int error, const std::source_location& where)
{
    if (error != 0)
        FailFileOperation(error, where);
}

// A file of records opened for the step's writes, created when missing.
RecordFile OpenForStep(const std::string& name, const std::source_location& where)
{
    RecordFile file;
    bool exists = false;
    Check(Platform::OpenForUpdateIfThere(name, &file.File, &exists), where);
    if (exists)
        return file;
    CreateEmptyFile(name, where);
    return OpenRecordsForUpdate(name, where);
}

// Whether the step under way is one change, whole by itself: its file is
// synced once the step's locks are released.
bool OneChangeStep = false;

// Writes bytes over a file of records, adding what reaches past its end,
// for every change to it that follows in a row; then closes it, which syncs
// it (in a step of one change, after the step's locks). The file is opened
// here unless *opened already is.
size_t WriteRecordsOf(const std::vector<Change>& changes, size_t first, RecordFile* opened,
                      const std::source_location& where)
{
    const std::string& name = changes[first].Name;
    RecordFile file = opened && opened->File.Descriptor >= 0 ? *opened : OpenForStep(name, where);
    if (opened)
        *opened = RecordFile{};
    int64_t size = RecordFileSize(file, where);
    size_t next = first;
    for (; next < changes.size() && changes[next].What == Kind::BytesAt && changes[next].Name == name; ++next) {
        const Change& change = changes[next];
        const auto length = static_cast<int64_t>(change.Bytes.size());
        if (change.Offset + length <= size) {
            OverwriteBytesAt(file, change.Offset, change.Bytes.data(), change.Bytes.size(), where);
        } else {
            // Past the end, the bytes between are left a hole that reads as
            // zeros.
            AppendBytesPastEnd(file, std::min(size, change.Offset), change.Offset, change.Bytes.data(),
                               change.Bytes.size(), where);
            size = change.Offset + length;
        }
    }
    if (OneChangeStep)
        CloseRecordsAfterStep(file, where);
    else
        CloseRecords(file, where);
    return next;
}

// Sets width bytes at offset of each of count records of size bytes; the
// usual widths of a field go as single moves.
void SetInRecords(char* records, int64_t count, int64_t size, int64_t offset, int64_t width, const char* values,
                  int64_t step)
{
    const auto set = [&]<size_t Width>() {
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(records + i * size + offset, values + i * step, Width);
    };
    switch (width) {
    case 0: break;
    case 1: set.template operator()<1>(); break;
    case 2: set.template operator()<2>(); break;
    case 4: set.template operator()<4>(); break;
    case 6: set.template operator()<6>(); break;
    default:
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(records + i * size + offset, values + i * step, static_cast<size_t>(width));
    }
}

// The patch written over its records, a megabyte at a time, each block's
// writeback started as it goes; closing the file syncs it.
void ApplyPatch(const Change& change, std::map<std::string, RecordFile>& opened, const std::source_location& where)
{
    PatchView patch;
    if (change.Patch)
        patch = ViewOf(*change.Patch);
    else
        DecodePatch(change.Bytes, &patch);
    const auto open = opened.find(change.Name);
    RecordFile file = open != opened.end() ? open->second : OpenRecordsForUpdate(change.Name, where);
    if (open != opened.end())
        opened.erase(open);
    const int64_t perBlock = std::max<int64_t>(1, (int64_t{1} << 20) / patch.RecordSize);
    std::vector<char> block(static_cast<size_t>(perBlock * patch.RecordSize));
    const auto someEntry = static_cast<size_t>(4 + patch.SomeWidth);
    size_t some = 0;
    for (int64_t first = 0; first < patch.Records; first += perBlock) {
        const int64_t count = std::min(perBlock, patch.Records - first);
        const int64_t offset = first * patch.RecordSize;
        const auto size = static_cast<size_t>(count * patch.RecordSize);
        ReadBytesAt(file, offset, block.data(), size, where);
        for (const auto& [at, value] : patch.InEvery)
            SetInRecords(block.data(), count, patch.RecordSize, at, static_cast<int64_t>(value.size()), value.data(),
                         0);
        SetInRecords(block.data(), count, patch.RecordSize, patch.ColumnOffset, patch.ColumnWidth,
                     patch.Column.data() + first * patch.ColumnWidth, patch.ColumnWidth);
        for (; some < patch.Some.size(); some += someEntry) {
            std::string_view number = patch.Some.substr(some, 4);
            uint64_t record = 0;
            TakeNumber(&number, 4, &record);
            if (static_cast<int64_t>(record) >= first + count)
                break;
            std::memcpy(block.data() + (static_cast<int64_t>(record) - first) * patch.RecordSize + patch.SomeOffset,
                        patch.Some.data() + some + 4, static_cast<size_t>(patch.SomeWidth));
        }
        WriteBytesAt(file, offset, block.data(), size, where);
        Platform::StartWriteback(file.File, offset, static_cast<int64_t>(size));
    }
    CloseRecords(file, where);
}

// Makes the changes, with the files of records that are open already;
// made again over a step made in part, they leave the same files.
void MakeChanges(const std::vector<Change>& changes, std::map<std::string, RecordFile>& opened,
                 const std::source_location& where)
{
    for (size_t i = 0; i < changes.size();) {
        const Change& change = changes[i];
        switch (change.What) {
        case Kind::WholeFile:
            WriteWholeFile(change.Name, change.Bytes, where);
            ++i;
            break;
        case Kind::BytesAt: {
            const auto file = opened.find(change.Name);
            i = WriteRecordsOf(changes, i, file == opened.end() ? nullptr : &file->second, where);
            break;
        }
        case Kind::Replacement: {
            // A temporary file that is gone has been renamed already.
            bool waiting = false;
            Check(Platform::ExactFileExists(change.Name, &waiting), where);
            if (waiting)
                Check(Platform::PutReplacementInPlace(change.Name, change.Target), where);
            ++i;
            break;
        }
        case Kind::PatchRecords:
            ApplyPatch(change, opened, where);
            ++i;
            break;
        default: ++i; break;
        }
    }
}

} // namespace

StepJournal::~StepJournal()
{
    for (RecordFile& copy : Copies)
        Platform::CloseFile(&copy.File);
    for (auto lock = Held.rbegin(); lock != Held.rend(); ++lock)
        ReleaseLock(*lock);
}

void StepJournal::Hold(GameLock lock, std::source_location where)
{
    TakeLock(lock, where);
    Held.push_back(lock);
}

void StepJournal::WholeFile(std::string_view name, std::string contents)
{
    for (Change& change : Changes) {
        if (change.What == Kind::WholeFile && change.Name == name) {
            change.Bytes = std::move(contents);
            return;
        }
    }
    Changes.push_back({Kind::WholeFile, std::string(name), "", 0, std::move(contents), nullptr});
}

const std::string* StepJournal::Pending(std::string_view name) const
{
    for (const Change& change : Changes)
        if (change.What == Kind::WholeFile && change.Name == name)
            return &change.Bytes;
    return nullptr;
}

void StepJournal::BytesAt(std::string_view name, int64_t offset, const void* bytes, size_t size)
{
    Changes.push_back(
        {Kind::BytesAt, std::string(name), "", offset, std::string(static_cast<const char*>(bytes), size), nullptr});
}

void RecordPatch::AddForOne(int64_t record, const void* value)
{
    PutNumber(&Some, static_cast<uint64_t>(record), 4);
    Some.append(static_cast<const char*>(value), static_cast<size_t>(SomeWidth));
}

void StepJournal::PatchRecords(std::string_view name, RecordPatch patch)
{
    Changes.push_back(
        {Kind::PatchRecords, std::string(name), "", 0, "", std::make_shared<const RecordPatch>(std::move(patch))});
}

void StepJournal::Commit(std::source_location where)
{
    std::map<std::string, RecordFile> opened;
    // One change is whole by itself: no journal, no sync more. Without
    // locks (the soak test's twin) nothing keeps two copies' journals apart:
    // the changes are made one by one, as before there was a journal.
    if (Changes.size() == 1 || !LocksInForce()) {
        OneChangeStep = Changes.size() == 1 && LocksInForce();
        MakeChanges(Changes, opened, where);
        OneChangeStep = false;
        Changes.clear();
        // Its replacements are in place: nothing of theirs to remove.
        for (RecordFile& copy : Copies)
            copy.File.Temporary.clear();
        Copies.clear();
    } else if (!Changes.empty()) {
        // Before the journal every file is made ready: what the step writes
        // whole goes to a synced temporary file beside it, and each file of
        // records is opened, so that a file that cannot be written ends the
        // step before any file is changed.
        for (Change& change : Changes) {
            if (change.What == Kind::WholeFile) {
                Copies.push_back(StartReplacingRecords(change.Name, where));
                Platform::OpenFile& copy = Copies.back().File;
                Check(Platform::WriteAt(copy, 0, change.Bytes.data(), change.Bytes.size()), where);
                Check(Platform::CloseReplacement(&copy), where);
                change = Change{Kind::Replacement, copy.Temporary, copy.Target, 0, "", nullptr};
            } else if ((change.What == Kind::BytesAt || change.What == Kind::PatchRecords) &&
                       !opened.count(change.Name)) {
                opened[change.Name] = OpenForStep(change.Name, where);
            }
        }
        const LockedStep journal(GameLock::Journal, where);
        const JournalText text = Encode(Changes);
        Platform::OpenFile file;
        int error = Platform::CreateExactlyForWriting(JournalFileName, &file);
        int64_t written = 0;
        for (const std::string_view piece : text.Pieces) {
            if (error == 0)
                error = Platform::WriteAt(file, written, piece.data(), piece.size());
            written += static_cast<int64_t>(piece.size());
        }
        // Closing the journal syncs it: the one sync the journal adds.
        const int closeError = Platform::CloseFile(&file);
        if (error == 0)
            error = closeError;
        if (error != 0) {
            // A journal left behind must find its temporary files. The
            // report names the failure, not the removal after it.
            const Platform::FileFailure failure = Platform::LastFileFailure();
            const int removal = Platform::DeleteFile(JournalFileName);
            Platform::NoteFileFailure(failure);
            if (removal != 0 && removal != 2)
                for (const RecordFile& copy : Copies)
                    Platform::KeepTemporary(copy.File.Temporary);
            FailFileOperation(error, where);
        }
        for (RecordFile& copy : Copies) {
            Platform::KeepTemporary(copy.File.Temporary);
            copy.File.Temporary.clear();
        }
        MakeChanges(Changes, opened, where);
        Check(Platform::DeleteFile(JournalFileName), where);
        Changes.clear();
        Copies.clear();
    }
    for (auto lock = Held.rbegin(); lock != Held.rend(); ++lock)
        ReleaseLock(*lock);
    Held.clear();
}

void FinishInterruptedStep(std::source_location where)
{
    if (!LocksInForce())
        return;
    bool left = false;
    Check(Platform::ExactFileExists(JournalFileName, &left), where);
    if (!left)
        return;
    const LockedStep journal(GameLock::Journal, where);
    Check(Platform::ExactFileExists(JournalFileName, &left), where);
    if (!left)
        return;
    std::vector<Change> changes;
    std::map<std::string, RecordFile> opened;
    if (Decode(ReadWholeFile(JournalFileName, where), &changes))
        MakeChanges(changes, opened, where);
    Check(Platform::DeleteFile(JournalFileName), where);
}
