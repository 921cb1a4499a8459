// sabrnode's callers file: any file is searched without fault, a caller
// registered into it is then found with the hash given, and a name found
// is never registered twice.
#include "sabrnode/caller_file.h"
#include "tests/fuzz/fuzz_kit.h"

using FuzzKit::Expect;

namespace {

// A fixed hash: making one with crypt for every input would be too slow.
const char* const Hash = "$y$j9T$fuzzsalt$0123456789abcdefghijklmnopqrstuvwxyzABCDE";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzKit::StartOnce();
    FuzzKit::WriteFile("sabrnode.users", FuzzKit::Text(data, size));
    CallerEntry entry;
    const Lookup before = FindCaller("sabrnode.users", "Anne", "Bonny", &entry);
    Expect(before != Lookup::Unreadable, "a readable file found unreadable");
    CallerEntry anne;
    anne.FirstName = "Anne";
    anne.LastName = "Bonny";
    anne.PasswordHash = Hash;
    const Registration registration = RegisterCaller("sabrnode.users", anne);
    if (before == Lookup::Found) {
        Expect(registration == Registration::NameTaken, "a name registered twice");
        return 0;
    }
    Expect(registration == Registration::Registered, "a new name not registered");
    Expect(FindCaller("sabrnode.users", "ANNE", "bonny", &entry) == Lookup::Found && entry.PasswordHash == Hash,
           "a registered caller not found as registered");
    return 0;
}
