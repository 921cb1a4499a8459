// What the fuzz targets share: a scratch directory as the current one, the
// local screen sent to /dev/null, failed file operations thrown back to the
// target instead of ending the process, and a remote call on a socket pair
// whose keys the target types.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace FuzzKit {

// A file operation that would have ended the run with this DOS error.
struct FileError {
    int Number;
};

// Makes the scratch directory current and the door's defaults; once per
// process, from LLVMFuzzerInitialize or the first input.
void StartOnce();
// Registers the handler that throws FileError; the registration is used up
// by each failure, so a target makes it before every input.
void CatchFileErrors();

void WriteFile(const std::string& name, std::string_view contents);
std::string ReadFile(const std::string& name);
void RemoveFile(const std::string& name);

// A remote call on a socket pair: DropInfo says COM1 and time enough, the
// caller's line is opened afresh with nothing waiting on it.
void StartRemoteCall();
// The caller types these bytes; they wait on the line until read.
void TypeKeys(std::string_view keys);
// What the game sent the caller since the last call, so that its output
// never fills the line.
std::string TakeCallerOutput();

// A broken property: says what on standard error and aborts, so that
// libFuzzer keeps the input.
[[noreturn]] void Fail(const char* what);
inline void Expect(bool holds, const char* what)
{
    if (!holds)
        Fail(what);
}

// The input as text.
inline std::string_view Text(const uint8_t* data, size_t size)
{
    return std::string_view(reinterpret_cast<const char*>(data), size);
}

} // namespace FuzzKit
