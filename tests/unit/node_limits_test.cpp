// sabrnode's limits in pieces: the wrong-password tries by name as the node
// keeps them (their clock is an argument here), and callers' addresses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sabrnode/caller_address.h"
#include "sabrnode/wrong_passwords.h"

namespace {

constexpr int64_t Minute = 60 * 1000;
// A line that can wait as long as it takes.
constexpr int64_t AnyWait = 1000 * Minute;

// Tries for a name asked for at the times: the waits the node answers.
std::vector<int64_t> Waits(const std::string& name, const std::vector<int64_t>& times)
{
    std::vector<int64_t> waits;
    for (const int64_t at : times)
        waits.push_back(TakePasswordTry(name, at, AnyWait).WaitMs);
    return waits;
}

TEST(WrongPasswords, FiveTriesWithinTenMinutesSpaceOutTheNextOnes)
{
    const struct {
        const char* What;
        std::vector<int64_t> Times;
        std::vector<int64_t> Waits;
    } cases[] = {
        {"five at once: the sixth waits 5 s", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 5000}},
        {"each wait doubles, up to 160 s",
         {0, 0, 0, 0, 0, 0, 6000, 17000, 38000, 79000, 160000, 321000},
         {0, 0, 0, 0, 0, 5000, 10000, 20000, 40000, 80000, 160000, 160000}},
        {"tries on several lines at once wait in turn", {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 5000, 15000, 35000}},
        {"five spread over nine minutes", {0, 0, 0, 0, 9 * Minute, 9 * Minute}, {0, 0, 0, 0, 0, 5000}},
        {"no five within any ten minutes",
         {0, 0, 0, 6 * Minute, 12 * Minute, 12 * Minute, 12 * Minute, 12 * Minute, 12 * Minute},
         {0, 0, 0, 0, 0, 0, 0, 0, 5000}},
        {"ten quiet minutes forget even spaced-out tries",
         {0, 0, 0, 0, 0, 0, 5000 + 10 * Minute, 5000 + 10 * Minute},
         {0, 0, 0, 0, 0, 5000, 0, 0}},
    };
    int number = 0;
    for (const auto& c : cases) {
        const std::string name = "Case " + std::to_string(++number);
        EXPECT_EQ(Waits(name, c.Times), c.Waits) << c.What;
    }
}

TEST(WrongPasswords, ARightPasswordForgetsTheTriesOfTheNameInAnyCase)
{
    EXPECT_EQ(Waits("Anne Bonny", {0, 0, 0, 0, 0}), std::vector<int64_t>(5, 0));
    EXPECT_EQ(TakePasswordTry("ANNE BONNY", 1000, AnyWait).WaitMs, 5000);
    EXPECT_EQ(TakePasswordTry("Mary Read", 1000, AnyWait).WaitMs, 0);
    ForgetWrongPasswords("anne bonny");
    EXPECT_EQ(Waits("Anne Bonny", {1000, 1000, 1000, 1000, 1000, 1000}), (std::vector<int64_t>{0, 0, 0, 0, 0, 5000}));
}

// A line that cannot wait so long is told when the name's next try would
// be, and its try is not taken: the wait it was told stays as it was.
TEST(WrongPasswords, ATryTheLineCannotWaitForIsNotTaken)
{
    Waits("Calico Jack", {0, 0, 0, 0, 0});
    const PasswordTry refused = TakePasswordTry("Calico Jack", 1000, 4999);
    EXPECT_FALSE(refused.Taken);
    EXPECT_EQ(refused.WaitMs, 5000);
    const PasswordTry taken = TakePasswordTry("Calico Jack", 1000, 5000);
    EXPECT_TRUE(taken.Taken);
    EXPECT_EQ(taken.WaitMs, 5000);
}

// A flood of names keeps the node's memory bounded, and the names whose
// tries are spaced out are the last to go.
TEST(WrongPasswords, AFloodOfNamesKeepsTheSpacedOutOnes)
{
    const int64_t start = 1000 * Minute;
    Waits("Jack Rackham", {start, start, start, start, start});
    for (size_t i = 0; i < MostWatchedNames + 500; ++i) {
        TakePasswordTry("Flood " + std::to_string(i), start + 1, AnyWait);
        ASSERT_LE(WatchedNames(), MostWatchedNames);
    }
    EXPECT_EQ(WatchedNames(), MostWatchedNames);
    EXPECT_EQ(TakePasswordTry("Jack Rackham", start + 1000, AnyWait).WaitMs, 5000);
    // Ten minutes on, the flood is forgotten as new names come.
    TakePasswordTry("Late Caller", start + 11 * Minute, AnyWait);
    EXPECT_EQ(WatchedNames(), 1u);
}

TEST(CallerAddresses, OneFormForEachAddress)
{
    const struct {
        const char* Text;
        const char* Address;
    } cases[] = {
        {"192.0.2.7", "192.0.2.7"},
        {"::ffff:192.0.2.7", "192.0.2.7"},
        {" 192.0.2.7 ", "192.0.2.7"},
        {"2001:DB8:0:0::1", "2001:db8::1"},
        {"::1", "::1"},
        {"unknown", ""},
        {"192.0.2.7:4000", ""},
        {"", ""},
        {"192.0.2.256", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallerAddress(c.Text), c.Address) << c.Text;
}

TEST(CallerAddresses, TheProxysOwnEntryOfXForwardedFor)
{
    const struct {
        const char* Header;
        const char* Address;
    } cases[] = {
        {"203.0.113.9", "203.0.113.9"},
        {"10.0.0.1, 203.0.113.9", "203.0.113.9"}, // the caller's own claim first
        {"203.0.113.9,2001:db8::7", "2001:db8::7"},
        {"203.0.113.9, unknown", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ForwardedAddress(c.Header), c.Address) << c.Header;
}

} // namespace
