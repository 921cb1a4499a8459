#include "platform/checked_files.h"

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_locks.h"

namespace {

FileErrorHandler RegisteredHandler = nullptr;

void Check(int error, const std::source_location& where)
{
    if (error != 0)
        FailFileOperation(error, where);
    // A failure passed over before this step says nothing of a later one.
    Platform::ForgetFileFailure();
}

} // namespace

void SetFileErrorHandler(FileErrorHandler handler) { RegisteredHandler = handler; }

void FailFileOperation(int errorNumber, std::string_view operation, std::string_view path, std::string_view why,
                       std::source_location where)
{
    Platform::NoteFileFailure({errorNumber, std::string(operation), std::string(path), std::string(why)});
    FailFileOperation(errorNumber, where);
}

void FailFileOperation(int errorNumber, std::source_location where)
{
    const int line = static_cast<int>(where.line());
    // The failure noted by the operation that failed, for the handler's
    // report; one of another number is from an earlier operation.
    if (Platform::LastFileFailure().Error != errorNumber)
        Platform::ForgetFileFailure();
    if (FileErrorHandler handler = RegisteredHandler) {
        RegisteredHandler = nullptr; // an error inside the handler takes the default
        handler(errorNumber, line);
    }
    Platform::WriteDiagnosticLine("Runtime error " + std::to_string(errorNumber) + " at line " +
                                  std::to_string(line) + ".");
    Platform::ExitProcess(errorNumber);
}

std::vector<std::string> SplitTextLines(std::string_view contents, size_t maxLength)
{
    std::vector<std::string> lines;
    std::string line;
    bool open = false; // a line has begun and not yet ended
    for (size_t i = 0; i < contents.size(); ++i) {
        const char c = contents[i];
        if (c == '\x1A')
            break;
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < contents.size() && contents[i + 1] == '\n')
                ++i;
            continue;
        }
        open = true;
        if (line.size() < maxLength)
            line.push_back(c);
    }
    if (open)
        lines.push_back(line);
    return lines;
}

std::string ReadWholeFile(std::string_view name, std::source_location where)
{
    std::string contents;
    Check(Platform::ReadWholeFile(name, &contents), where);
    return contents;
}

bool ReadWholeFileIfThere(std::string_view name, std::string* contents, std::source_location where)
{
    bool exists = false;
    Check(Platform::ReadWholeFileIfThere(name, contents, &exists), where);
    return exists;
}

std::vector<std::string> ReadTextLines(std::string_view name, size_t maxLength, std::source_location where)
{
    return SplitTextLines(ReadWholeFile(name, where), maxLength);
}

void WriteTextLines(std::string_view name, const std::vector<std::string>& lines, std::source_location where)
{
    std::string contents;
    for (const std::string& line : lines) {
        contents += line;
        contents += "\r\n";
    }
    WriteWholeFile(name, contents, where);
}

void WriteWholeFile(std::string_view name, std::string_view contents, std::source_location where)
{
    std::string directory;
    Check(Platform::ReplaceWholeFile(name, contents, &directory), where);
    SyncDirectoryAfterStep(directory, where);
}

void CreateEmptyFile(std::string_view name, std::source_location where)
{
    Check(Platform::CreateEmptyFile(name), where);
}

int RemoveAbandonedReplacements(std::source_location where)
{
    int removed = 0;
    Check(Platform::RemoveAbandonedReplacements(".", &removed), where);
    return removed;
}

RecordFile OpenRecordsForReading(std::string_view name, std::source_location where)
{
    RecordFile file;
    Check(Platform::OpenForReading(name, &file.File), where);
    return file;
}

bool OpenRecordsIfThere(std::string_view name, RecordFile* file, std::source_location where)
{
    bool exists = false;
    Check(Platform::OpenForReadingIfThere(name, &file->File, &exists), where);
    return exists;
}

bool OpenRecordsForGlances(std::string_view name, RecordFile* file)
{
    if (Platform::OpenForReading(name, &file->File) == 0)
        return true;
    file->File = {};
    return false;
}

bool GlanceAt(const RecordFile& file, int64_t offset, void* buffer, size_t size, size_t* got)
{
    return Platform::ReadAt(file.File, offset, buffer, size, got) == 0;
}

RecordFile CreateRecords(std::string_view name, std::source_location where)
{
    RecordFile file;
    Check(Platform::CreateForWriting(name, &file.File), where);
    return file;
}

void SyncRecords(const RecordFile& file, std::source_location where)
{
    Check(Platform::SyncFile(file.File), where);
}

RecordFile OpenRecordsForUpdate(std::string_view name, std::source_location where)
{
    RecordFile file;
    Check(Platform::OpenForUpdate(name, &file.File), where);
    return file;
}

int64_t RecordFileSize(const RecordFile& file, std::source_location where)
{
    int64_t size = 0;
    Check(Platform::FileSize(file.File, &size), where);
    return size;
}

void ReadBytesAt(const RecordFile& file, int64_t offset, void* buffer, size_t size, std::source_location where)
{
    const size_t got = ReadSomeBytesAt(file, offset, buffer, size, where);
    if (got != size) {
        Platform::NoteFileFailure({DiskReadError, "read", file.File.Target,
                                   "it ends at byte " + std::to_string(offset + static_cast<int64_t>(got)) +
                                       ", before the " + std::to_string(size) + " bytes wanted at byte " +
                                       std::to_string(offset)});
        FailFileOperation(DiskReadError, where);
    }
}

size_t ReadSomeBytesAt(const RecordFile& file, int64_t offset, void* buffer, size_t size,
                       std::source_location where)
{
    size_t got = 0;
    Check(Platform::ReadAt(file.File, offset, buffer, size, &got), where);
    return got;
}

void WriteBytesAt(const RecordFile& file, int64_t offset, const void* buffer, size_t size,
                  std::source_location where)
{
    Check(Platform::WriteAt(file.File, offset, buffer, size), where);
}

void OverwriteBytesAt(const RecordFile& file, int64_t offset, const void* buffer, size_t size,
                      std::source_location where)
{
    std::vector<uint8_t> old(size);
    const size_t held = ReadSomeBytesAt(file, offset, old.data(), size, where);
    if (int error = Platform::WriteAt(file.File, offset, buffer, size)) {
        const Platform::FileFailure failure = Platform::LastFileFailure();
        Platform::WriteAt(file.File, offset, old.data(), held);
        Platform::NoteFileFailure(failure);
        FailFileOperation(error, where);
    }
}

void AppendBytesAt(const RecordFile& file, int64_t offset, const void* buffer, size_t size, std::source_location where)
{
    AppendBytesPastEnd(file, offset, offset, buffer, size, where);
}

void AppendBytesPastEnd(const RecordFile& file, int64_t end, int64_t offset, const void* buffer, size_t size,
                        std::source_location where)
{
    int error = Platform::WriteAt(file.File, offset, buffer, size);
    if (error == 0)
        error = Platform::SyncFile(file.File);
    if (error != 0) {
        const Platform::FileFailure failure = Platform::LastFileFailure();
        Platform::TruncateFile(file.File, end);
        Platform::NoteFileFailure(failure);
        FailFileOperation(error, where);
    }
}

void CloseRecords(RecordFile& file, std::source_location where)
{
    Check(Platform::CloseFile(&file.File), where);
}

RecordFile StartReplacingRecords(std::string_view name, std::source_location where)
{
    RecordFile file;
    Check(Platform::StartReplacement(name, &file.File), where);
    return file;
}

void FinishReplacingRecords(RecordFile& file, std::source_location where)
{
    Check(Platform::FinishReplacement(&file.File), where);
}
