// The temporary files of replacements that copies killed while they wrote
// left in the game directory: the next call removes those whose writer is
// gone, and keeps one that a running program is still writing. The writers
// here are the platform's own replacement code in processes of the test, one
// killed in the middle of its file and one still at work.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/e2e/menu_scenarios.h"

namespace e2e {
namespace {

// The replacements' temporary files in the directory, by name: ".sabr-"
// and six letters or digits.
std::vector<std::string> Temporaries(const GameDirectory& dir)
{
    std::vector<std::string> found;
    for (const std::string& name : dir.Files())
        if (name.size() == 12 && name.rfind(".sabr-", 0) == 0)
            found.push_back(name);
    return found;
}

// A copy that dies while it rewrites a file: a process that starts the
// replacement, writes half the new file and is killed before the rename.
void KilledWhileWriting(const GameDirectory& dir, const std::string& name)
{
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        Platform::OpenFile file;
        const bool started = Platform::StartReplacement(dir.PathOf(name), &file) == 0 &&
                             Platform::WriteAt(file, 0, "half of it", 10) == 0;
        const char told = started ? 'y' : 'n';
        if (write(ready[1], &told, 1) == 1)
            pause();
        _exit(1);
    }
    close(ready[1]);
    char told = 0;
    EXPECT_EQ(read(ready[0], &told, 1), 1);
    close(ready[0]);
    EXPECT_EQ(told, 'y');
    kill(writer, SIGKILL);
    int status = 0;
    waitpid(writer, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
}

TEST(AbandonedTemporaries, TheNextCallRemovesThoseOfKilledWritersAndKeepsALiveOnes)
{
    GameDirectory dir;
    WriteWorld(dir, World{.Players = {Player{}}});
    dir.Write("SABR.POT", "10000\r\n");
    KilledWhileWriting(dir, "SABR.POT");
    const std::vector<std::string> killed = Temporaries(dir);
    ASSERT_EQ(killed.size(), 1u);
    // One from a build whose writers took no lock, and names that are no
    // replacement's.
    dir.Write(".sabr-A1b2C3", "left by an older build");
    dir.Write(".sabr-notes.txt", "the sysop's");
    dir.Write(".sabr-ABCDE", "the sysop's");

    // This process is the live writer, in the middle of its replacement.
    Platform::OpenFile live;
    ASSERT_EQ(Platform::StartReplacement(dir.PathOf("notes.txt"), &live), 0);
    ASSERT_EQ(Platform::WriteAt(live, 0, "new notes", 9), 0);
    std::vector<std::string> writing = Temporaries(dir);
    std::erase(writing, killed[0]);
    std::erase(writing, ".sabr-A1b2C3");
    ASSERT_EQ(writing.size(), 1u);

    auto call = CallToMenu(dir);
    EXPECT_EQ(Temporaries(dir), writing);
    EXPECT_EQ(dir.Read(".sabr-notes.txt"), "the sysop's");
    EXPECT_EQ(dir.Read(".sabr-ABCDE"), "the sysop's");
    EXPECT_EQ(QuitFromMenu(*call), 0);

    // The live writer finishes as though nothing had happened; its file is
    // whole.
    EXPECT_EQ(Platform::FinishReplacement(&live), 0);
    EXPECT_EQ(dir.Read("notes.txt"), "new notes");
    EXPECT_EQ(Temporaries(dir), std::vector<std::string>{});
    EXPECT_EQ(dir.Read("SABR.POT"), "10000\r\n");
}

} // namespace
} // namespace e2e
