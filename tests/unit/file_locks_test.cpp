// The platform's record locks between real processes: a lock held by one
// process keeps another out in the modes that conflict, a lock taken again
// by its holder is counted, and a process that dies takes its locks along.
#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/platform.h"
#include "tests/kit/scratch_fixture.h"

namespace {

using Platform::LockMode;

constexpr const char* LockFile = "SABR.LCK";

// The lock as a process of its own takes it: forked children inherit the
// platform's count of what the parent holds, not the parent's locks, so they
// ask the system directly. 0, or the platform's LockViolation.
int LockInChild(int64_t byte, LockMode mode, bool wait)
{
    const int descriptor = open(LockFile, O_RDWR | O_CREAT, 0666);
    struct flock range {};
    range.l_type = mode == LockMode::Shared ? F_RDLCK : F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    return fcntl(descriptor, wait ? F_SETLKW : F_SETLK, &range) == 0 ? 0 : Platform::LockViolation;
}

// Another process that takes a lock and holds it until told to let go, or
// until it is killed.
class Holder {
public:
    Holder(int64_t byte, LockMode mode)
    {
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            close(release[1]);
            char c = LockInChild(byte, mode, true) == 0 ? 'y' : 'n';
            if (write(ready[1], &c, 1) != 1 || read(release[0], &c, 1) < 0)
                _exit(2);
            _exit(0);
        }
        close(ready[1]);
        close(release[0]);
        release_ = release[1];
        char c = 0;
        held_ = read(ready[0], &c, 1) == 1 && c == 'y';
        close(ready[0]);
    }
    ~Holder()
    {
        if (pid_ > 0)
            Kill();
    }
    bool Held() const { return held_; }
    pid_t Pid() const { return pid_; }
    void LetGo()
    {
        close(release_);
        Reap();
    }
    void Kill()
    {
        kill(pid_, SIGKILL);
        close(release_);
        Reap();
    }

private:
    void Reap()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

// What another process gets when it tries the lock at once.
int TriedElsewhere(int64_t byte, LockMode mode)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(LockInChild(byte, mode, false));
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class FileLocks : public InScratchDirectory {};

// The platform's lock against another process's, in every pair of modes.
TEST_F(FileLocks, ThePlatformsLockKeepsAnotherProcessOut)
{
    for (const LockMode mode : {LockMode::Exclusive, LockMode::Shared}) {
        ASSERT_EQ(Platform::LockFileByte(LockFile, 5, mode, true), 0);
        EXPECT_EQ(TriedElsewhere(5, LockMode::Shared), mode == LockMode::Shared ? 0 : Platform::LockViolation);
        EXPECT_EQ(Platform::UnlockFileByte(5), 0);
        EXPECT_EQ(TriedElsewhere(5, LockMode::Exclusive), 0);
        Holder holder(5, mode);
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(Platform::LockFileByte(LockFile, 5, LockMode::Exclusive, false), Platform::LockViolation);
        EXPECT_EQ(Platform::LockFileByte(LockFile, 5, LockMode::Shared, false),
                  mode == LockMode::Shared ? 0 : Platform::LockViolation);
        if (mode == LockMode::Shared) {
            EXPECT_EQ(Platform::UnlockFileByte(5), 0);
        }
    }
}

TEST_F(FileLocks, ConflictingModesKeepAnotherProcessOut)
{
    struct Case {
        LockMode Held, Tried;
        int Result;
    };
    const Case cases[] = {
        {LockMode::Exclusive, LockMode::Exclusive, Platform::LockViolation},
        {LockMode::Exclusive, LockMode::Shared, Platform::LockViolation},
        {LockMode::Shared, LockMode::Exclusive, Platform::LockViolation},
        {LockMode::Shared, LockMode::Shared, 0},
    };
    for (const Case& c : cases) {
        Holder holder(3, c.Held);
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(TriedElsewhere(3, c.Tried), c.Result);
        // Each byte is a lock of its own.
        EXPECT_EQ(TriedElsewhere(4, LockMode::Exclusive), 0);
        holder.LetGo();
        EXPECT_EQ(TriedElsewhere(3, LockMode::Exclusive), 0);
    }
}

// Another process's lock on a byte tells its process, in either mode; this
// process's own lock is no other's, and a holder that dies is none.
TEST_F(FileLocks, TheHolderOfAByteIsFoundByItsProcess)
{
    for (const LockMode mode : {LockMode::Exclusive, LockMode::Shared}) {
        int holder = -2;
        EXPECT_EQ(Platform::FindLockHolder(LockFile, 7, &holder), 0);
        EXPECT_EQ(holder, 0);
        ASSERT_EQ(Platform::LockFileByte(LockFile, 8, LockMode::Shared, true), 0);
        EXPECT_EQ(Platform::FindLockHolder(LockFile, 8, &holder), 0);
        EXPECT_EQ(holder, 0);
        EXPECT_EQ(Platform::UnlockFileByte(8), 0);
        Holder other(7, mode);
        ASSERT_TRUE(other.Held());
        EXPECT_EQ(Platform::FindLockHolder(LockFile, 7, &holder), 0);
        EXPECT_EQ(holder, other.Pid());
        EXPECT_EQ(Platform::FindLockHolder(LockFile, 6, &holder), 0);
        EXPECT_EQ(holder, 0);
        other.Kill();
        EXPECT_EQ(Platform::FindLockHolder(LockFile, 7, &holder), 0);
        EXPECT_EQ(holder, 0);
    }
}

TEST_F(FileLocks, AProcessThatDiesTakesItsLocksAlong)
{
    Holder holder(1, LockMode::Exclusive);
    ASSERT_TRUE(holder.Held());
    EXPECT_EQ(TriedElsewhere(1, LockMode::Exclusive), Platform::LockViolation);
    holder.Kill();
    EXPECT_EQ(TriedElsewhere(1, LockMode::Exclusive), 0);
}

TEST_F(FileLocks, ALockTakenAgainIsCountedAndTheFileNeverWritten)
{
    ASSERT_EQ(Platform::LockFileByte(LockFile, 2, LockMode::Exclusive, true), 0);
    ASSERT_EQ(Platform::LockFileByte(LockFile, 2, LockMode::Exclusive, true), 0);
    EXPECT_EQ(Platform::UnlockFileByte(2), 0);
    EXPECT_EQ(TriedElsewhere(2, LockMode::Exclusive), Platform::LockViolation);
    EXPECT_EQ(Platform::UnlockFileByte(2), 0);
    EXPECT_EQ(TriedElsewhere(2, LockMode::Exclusive), 0);
    struct stat info {};
    ASSERT_EQ(stat(LockFile, &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

TEST_F(FileLocks, AWaitingProcessGetsTheLockOnceItIsLetGo)
{
    ASSERT_EQ(Platform::LockFileByte(LockFile, 0, LockMode::Exclusive, true), 0);
    int got[2];
    ASSERT_EQ(pipe(got), 0);
    const pid_t child = fork();
    if (child == 0) {
        const char c = LockInChild(0, LockMode::Exclusive, true) == 0 ? 'y' : 'n';
        _exit(write(got[1], &c, 1) == 1 ? 0 : 2);
    }
    close(got[1]);
    EXPECT_EQ(Platform::UnlockFileByte(0), 0);
    char c = 0;
    EXPECT_EQ(read(got[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    close(got[0]);
    int status = 0;
    waitpid(child, &status, 0);
}

} // namespace
