// File operations that end the run when they fail. Every game file is
// read and written through these, so that a failed operation always takes
// the one error path: the handler registered at start-up (the end-of-call
// handler in the game, an error report in sabrout) with the DOS error number
// and the source line of the failing call.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// DOS error numbers used beyond those of the file system.
constexpr int DiskReadError = 100;      // a read failed or came up short
constexpr int DiskWriteError = 101;     // a write failed, the disk is full
constexpr int InvalidNumericFormat = 106;

using FileErrorHandler = void (*)(int errorNumber, int sourceLine);

// Registers who ends the run on a failed file operation. Without one, the
// default handling reports "Runtime error N" and exits with N.
void SetFileErrorHandler(FileErrorHandler handler);

[[noreturn]] void FailFileOperation(int errorNumber,
                                    std::source_location where = std::source_location::current());
// Ends the run as above for a failure that the caller found itself, with
// the sysop's line that names it: what was to be done, to which file, and why
// it cannot be.
[[noreturn]] void FailFileOperation(int errorNumber, std::string_view operation, std::string_view path,
                                    std::string_view why, std::source_location where = std::source_location::current());

// A text file as DOS reads it: lines end at CR LF, LF or CR; the first
// Ctrl-Z ends the file; a line is cut to maxLength characters.
std::vector<std::string> SplitTextLines(std::string_view contents, size_t maxLength = 255);

// Reads the whole file; a missing or unreadable file ends the run.
std::string ReadWholeFile(std::string_view name, std::source_location where = std::source_location::current());
// The same when the file is there; false when it is not.
bool ReadWholeFileIfThere(std::string_view name, std::string* contents,
                          std::source_location where = std::source_location::current());

// Reads the whole text file, lines cut to maxLength; a missing or
// unreadable file ends the run.
std::vector<std::string> ReadTextLines(std::string_view name, size_t maxLength = 255,
                                       std::source_location where = std::source_location::current());

// Writes the lines with CR LF ends through a temporary file and a rename;
// the file keeps its mode, and a file this account may not write ends the
// run with error 5. A file that holds them already is left as it is. In a
// step under the lock of a game file the directory is synced when the step
// ends (SyncDirectoryAfterStep, platform/file_locks.h).
void WriteTextLines(std::string_view name, const std::vector<std::string>& lines,
                    std::source_location where = std::source_location::current());

// Writes raw bytes the same way.
void WriteWholeFile(std::string_view name, std::string_view contents,
                    std::source_location where = std::source_location::current());

void CreateEmptyFile(std::string_view name, std::source_location where = std::source_location::current());

// Removes from the current directory the temporary files that programs
// ended (killed) while they wrote them left behind, never one that a
// running program still writes; returns how many.
int RemoveAbandonedReplacements(std::source_location where = std::source_location::current());

// A file of fixed-size records, opened around one piece of work.
struct RecordFile {
    Platform::OpenFile File;
};

RecordFile OpenRecordsForReading(std::string_view name,
                                 std::source_location where = std::source_location::current());
// The same when the file is there; false when it is not.
bool OpenRecordsIfThere(std::string_view name, RecordFile* file,
                        std::source_location where = std::source_location::current());
// A file of records opened for glances, reads whose failure ends nothing
// (the caller then looks the checked way): false when it cannot be opened.
bool OpenRecordsForGlances(std::string_view name, RecordFile* file);
// Up to size bytes at offset into buffer, *got of them; false on a failure.
bool GlanceAt(const RecordFile& file, int64_t offset, void* buffer, size_t size, size_t* got);
RecordFile CreateRecords(std::string_view name, std::source_location where = std::source_location::current());
void SyncRecords(const RecordFile& file, std::source_location where = std::source_location::current());
RecordFile OpenRecordsForUpdate(std::string_view name,
                                std::source_location where = std::source_location::current());
int64_t RecordFileSize(const RecordFile& file, std::source_location where = std::source_location::current());
// Reads exactly size bytes; a short read ends the run with error 100.
void ReadBytesAt(const RecordFile& file, int64_t offset, void* buffer, size_t size,
                 std::source_location where = std::source_location::current());
// Reads up to size bytes and returns how many came.
size_t ReadSomeBytesAt(const RecordFile& file, int64_t offset, void* buffer, size_t size,
                       std::source_location where = std::source_location::current());
void WriteBytesAt(const RecordFile& file, int64_t offset, const void* buffer, size_t size,
                  std::source_location where = std::source_location::current());
// Writes over bytes the file holds, as WriteBytesAt; a failure puts back
// what they were, so that the file holds the old bytes or the new ones,
// never a mix.
void OverwriteBytesAt(const RecordFile& file, int64_t offset, const void* buffer, size_t size,
                      std::source_location where = std::source_location::current());
// Adds bytes at offset, the end of the file's whole records, and syncs them;
// a failure cuts the file back to offset, so that no torn record is left.
void AppendBytesAt(const RecordFile& file, int64_t offset, const void* buffer, size_t size,
                   std::source_location where = std::source_location::current());
// Adds bytes at offset, past end, the file's end, and syncs them; the bytes
// between are left unwritten (a hole that reads as zeros and takes no room
// on disk). A failure cuts the file back to end.
void AppendBytesPastEnd(const RecordFile& file, int64_t end, int64_t offset, const void* buffer, size_t size,
                        std::source_location where = std::source_location::current());
void CloseRecords(RecordFile& file, std::source_location where = std::source_location::current());

// A file of records written anew beside the old one (WriteBytesAt) and put
// in its place whole by FinishReplacingRecords: the file is then wholly the
// old one or wholly the new one, whatever fails. It keeps the old file's
// mode; a file this account may not write ends the run with error 5.
RecordFile StartReplacingRecords(std::string_view name, std::source_location where = std::source_location::current());
void FinishReplacingRecords(RecordFile& file, std::source_location where = std::source_location::current());
