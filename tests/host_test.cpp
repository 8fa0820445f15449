// Tests of the host framework stand-ins that the system relies on.
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ctime>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "GThread.h"
#include "GVFile.h"
#include "GVLogger.h"
#include "GVMutex.h"
#include "GavrelTime.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "StringHandler.h"
#include "TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
// Upper bound for what must return at once. It lies well below the waits it is compared with, the
// 1 s wait in Worker::body and the 5 s instant wait, so a wait that ran its full length fails the
// check.
constexpr long long kPromptlyMs = 500;
// Bound for events that should come soon, so a broken thread or process fails a test instead of
// hanging it. It must stay well under the 30 s sleep in EndsTheCommandAndItsChildren, or that
// sleep could end by itself and pass the check.
constexpr auto kEventTimeout = std::chrono::seconds(10);

// Uses the steady clock, so a change of the wall clock during a test cannot distort the result.
// The cast drops fractions: 499.9 ms counts as 499.
long long msSince(Clock::time_point begin)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - begin).count();
}

// Fixture for the tests that need files. The suites below are aliases of it, which gives each its
// own name in the results; gtest builds a new object, and so a new root, for each test.
class HostFiles : public ::testing::Test {
protected:
    // Takes a name without a leading slash and gives the full host path. m_root.exists() is called
    // the other way round, with a path that starts at the root, as in "/absent".
    std::string path(const std::string& name) const { return m_root.path() + "/" + name; }

    DeviceRoot m_root{false};
};

// GVFile

using GVFileTest = HostFiles;

// A file that did not open must still answer every call: -1 for read and write, 0 for the length,
// false for sync and a negative handle.
TEST_F(GVFileTest, FailedOpenGivesNegativeCountsAndLeavesBufferUntouched)
{
    GVFile file;
    ASSERT_FALSE(file.open(path("missing").c_str(), GVFile::modeRead));
    char buf[8];
    // A known fill makes a stray write into the buffer visible.
    std::memset(buf, 'X', sizeof(buf));
    EXPECT_EQ(-1, file.read(buf, sizeof(buf)));
    // Both strings are built with an explicit length because the buffer has no terminator.
    EXPECT_EQ(std::string(sizeof(buf), 'X'), std::string(buf, sizeof(buf)));
    EXPECT_EQ(-1, file.write("abc", 3));
    EXPECT_EQ(0, file.getLength());
    EXPECT_FALSE(file.sync());
    EXPECT_LT(file.getFileHandle(), 0);
}

// Writes through one object and reads back through another, which starts at offset 0 with its own
// handle.
TEST_F(GVFileTest, ReadAndWriteReturnByteCountsWithShortReadAtEnd)
{
    const std::string name = path("data");
    GVFile out;
    // The file does not exist yet, so this also shows that modeWrite with modeTruncate creates it.
    ASSERT_TRUE(out.open(name.c_str(), GVFile::modeWrite | GVFile::modeTruncate));
    EXPECT_EQ(5, out.write("hello", 5));
    EXPECT_TRUE(out.sync());
    EXPECT_EQ(5, out.getLength());
    out.close();

    GVFile in;
    ASSERT_TRUE(in.open(name.c_str(), GVFile::modeRead));
    char buf[16] = {};
    // The request is for 16 bytes and only 5 exist: a short read gives the count that was read and
    // is not an error.
    EXPECT_EQ(5, in.read(buf, sizeof(buf)));
    EXPECT_EQ("hello", std::string(buf, 5));
    // At the end of the file the result is 0, which callers can tell from the -1 of a failure.
    EXPECT_EQ(0, in.read(buf, sizeof(buf)));
    EXPECT_EQ(-1, in.write("x", 1)) << "a file opened for reading refuses writes";
}

TEST_F(GVFileTest, TruncateEmptiesAnExistingFileAndPlainWriteDoesNotCreate)
{
    const std::string name = path("data");
    writeFileBytes(name, "old contents");
    GVFile file;
    ASSERT_TRUE(file.open(name.c_str(), GVFile::modeWrite | GVFile::modeTruncate));
    // The 12 old bytes are gone as soon as the open returns, before anything is written.
    EXPECT_EQ(0, file.getLength());
    file.close();

    // The same object is used again after close(). Without modeTruncate a missing file is an
    // error, and the next check makes sure that the failed open left no empty file behind.
    EXPECT_FALSE(file.open(path("absent").c_str(), GVFile::modeWrite));
    EXPECT_FALSE(m_root.exists("/absent"));
    // The file exists here, so the refusal can only come from the flags.
    EXPECT_FALSE(file.open(name.c_str(), 0)) << "neither read nor write";
}

TEST_F(GVFileTest, NoFollowRefusesASymbolicLink)
{
    const std::string target = path("target");
    const std::string link = path("link");
    writeFileBytes(target, "keep");
    ASSERT_EQ(0, symlink(target.c_str(), link.c_str()));

    GVFile file;
    EXPECT_FALSE(file.open(link.c_str(), GVFile::modeRead | GVFile::modeNoFollow));
    // Following the link here would empty the target, so the contents are checked after both
    // refusals.
    EXPECT_FALSE(file.open(link.c_str(), GVFile::modeWrite | GVFile::modeTruncate | GVFile::modeNoFollow));
    EXPECT_EQ("keep", readFileBytes(target));
    EXPECT_TRUE(file.open(link.c_str(), GVFile::modeRead)) << "without the flag the link is followed";
    // Counterpart to the refusals: the flag concerns links only and a regular file still opens.
    // The object is still open from the line before, and opening it again must work too.
    EXPECT_TRUE(file.open(target.c_str(), GVFile::modeRead | GVFile::modeNoFollow));
}

// ReadOneLine works on a raw handle and moves its position on, so successive calls walk through
// the file.
TEST_F(GVFileTest, ReadOneLineStripsLineEndsAndGivesEmptyAtEnd)
{
    const std::string name = path("lines");
    writeFileBytes(name, "one\r\ntwo\n\nthree");
    GVFile file;
    ASSERT_TRUE(file.open(name.c_str(), GVFile::modeRead));
    // Both "\r\n" and "\n" are stripped, and "three" is returned although no line end follows it.
    // The third entry is a blank line and the last two are the end of the file: the empty string
    // alone does not tell these cases apart.
    const char* const expected[] = {"one", "two", "", "three", "", ""};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(expected[i], GVFile::ReadOneLine(file.getFileHandle())) << "line " << i;
    EXPECT_EQ("", GVFile::ReadOneLine(-1)) << "a bad handle reads as the end";
}

TEST_F(GVFileTest, ReadOneLineTakesLinesUpToTheCapWholeWithTheirLineEnds)
{
    constexpr size_t kCap = GVFile::kMaxLineBytes;
    const struct {
        size_t length;
        const char* end;
        std::vector<size_t> pieces; // what comes before "next"
    } rows[] = {
        {kCap - 1, "\n", {kCap - 1}},
        {kCap - 1, "\r\n", {kCap - 1}},
        {kCap, "\n", {kCap}},
        {kCap, "\r\n", {kCap}},
        {kCap, "", {kCap}}, // the last line, without a line end
        {kCap + 1, "\n", {kCap, 1}},
        {kCap + 1, "\r\n", {kCap, 1}},
        {kCap * 2, "\r\n", {kCap, kCap}},
    };
    for (const auto& row : rows) {
        const std::string name = path("lines");
        const std::string next = *row.end ? "next\n" : "";
        writeFileBytes(name, std::string(row.length, 'x') + row.end + next);
        GVFile file;
        ASSERT_TRUE(file.open(name.c_str(), GVFile::modeRead));
        const char* endName = *row.end == '\0' ? "no line end" : *row.end == '\r' ? "CRLF" : "LF";
        const std::string shown = std::to_string(row.length) + " bytes and " + endName;
        for (size_t piece : row.pieces) {
            EXPECT_EQ(std::string(piece, 'x'), GVFile::ReadOneLine(file.getFileHandle())) << shown;
        }
        if (!next.empty()) {
            EXPECT_EQ("next", GVFile::ReadOneLine(file.getFileHandle())) << shown;
        }
        EXPECT_EQ("", GVFile::ReadOneLine(file.getFileHandle())) << shown;
    }
}

// GVLogger

using GVLoggerTest = HostFiles;

// An entry is the tag, one space and the text. "first" gets a line end and "second\n" keeps the
// one it has, so neither gives a blank line.
TEST_F(GVLoggerTest, AppendsTaggedLinesAddingALineEndOnlyWhenMissing)
{
    const std::string name = path("log");
    GVLogger logger;
    // Without init() there is no file to write to, and the call reports this by its result.
    EXPECT_FALSE(logger.writeLog("[t]", "before init"));
    ASSERT_TRUE(logger.init(name.c_str(), 10240, 3));
    EXPECT_TRUE(logger.writeLog("[t]", "first"));
    EXPECT_TRUE(logger.writeLog("[t]", "second\n"));
    EXPECT_EQ("[t] first\n[t] second\n", readFileBytes(name));
}

// With a limit of 12, e1 and e2 fill 10 bytes and e3 would make 15, so the file is rotated first.
// The same happens before e5 and e7. Each rotation moves the files up by one number.
TEST_F(GVLoggerTest, RotatesBeforeAnEntryWouldExceedTheLimitKeepingNFiles)
{
    const std::string name = path("log");
    GVLogger logger;
    ASSERT_TRUE(logger.init(name.c_str(), 12, 2));
    // Each entry is 5 bytes ("t eN\n"), so two fit in one file.
    for (int i = 1; i <= 7; ++i)
        ASSERT_TRUE(logger.writeLog("t", ("e" + std::to_string(i)).c_str()));
    // The current file does not count towards the 2 kept files, so three exist in all. e1 and e2
    // were in the oldest one and were dropped by the last rotation.
    EXPECT_EQ("t e7\n", readFileBytes(name));
    EXPECT_EQ("t e5\nt e6\n", readFileBytes(name + ".1"));
    EXPECT_EQ("t e3\nt e4\n", readFileBytes(name + ".2"));
    EXPECT_FALSE(m_root.exists("/log.3"));
}

// A null or empty path, a limit of zero and a negative number of files are each refused while the
// other settings are usable, so each refusal has one cause.
TEST_F(GVLoggerTest, InitRefusesUnusableSettings)
{
    GVLogger logger;
    EXPECT_FALSE(logger.init(nullptr, 10240, 3));
    EXPECT_FALSE(logger.init("", 10240, 3));
    EXPECT_FALSE(logger.init(path("log").c_str(), 0, 3));
    EXPECT_FALSE(logger.init(path("log").c_str(), 10240, -1));
}

TEST_F(GVLoggerTest, ConcurrentWritersLoseNoEntry)
{
    const std::string name = path("log");
    GVLogger logger;
    // The limit of 1048576 bytes is far above the 200 entries of 10 bytes, so no rotation can move
    // entries out of the file that is compared.
    ASSERT_TRUE(logger.init(name.c_str(), 1 << 20, 1));
    constexpr int kThreads = 4;
    constexpr int kEntries = 50;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&logger] {
            // The results are not checked on the writer threads; a lost entry shows in the final
            // text.
            for (int i = 0; i < kEntries; ++i)
                logger.writeLog("tag", "entry");
        });
    for (std::thread& writer : writers)
        writer.join();
    const std::string text = readFileBytes(name);
    std::string expected;
    for (int i = 0; i < kThreads * kEntries; ++i)
        expected += "tag entry\n";
    // All entries are equal, so the order of the threads does not matter, while a missing, doubled
    // or interleaved entry breaks the exact comparison.
    EXPECT_EQ(expected, text);
}

// function<int> and GThread

int plainZero() { return 0; }

// The object whose methods GThread calls, recording what happened. The atomics are read by the
// test without a lock; bodies, threadName and onWorker belong to the mutex. It must outlive the
// thread that was given its address.
struct Worker {
    int onStart()
    {
        ++starts;
        return 0;
    }
    // One pass of the thread's loop. It returns 0 and GThread calls it again until the thread is
    // stopped.
    int body()
    {
        {
            // The lock is held only for the inner block. Kept across the wait below, it would
            // block awaitBodies() for as long as the body waits.
            std::lock_guard<std::mutex> lock(mutex);
            ++bodies;
            // Linux thread names hold at most 15 characters and a terminator.
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            threadName = name;
            onWorker = GThread::onWorkerThread();
        }
        cond.notify_all();
        if (waitInBody) {
            // Stored immediately before the wait, since awaitBlockedInWait() takes a nonzero id as
            // the sign that the wait comes next. The kernel's thread id is needed because /proc
            // does not know pthread_t values.
            waiterTid = static_cast<pid_t>(syscall(SYS_gettid));
            GavrelTime::wait(GavrelTime(1, 0));
        }
        return 0;
    }
    int onStop()
    {
        ++stops;
        return 0;
    }
    // Waits (bounded) until the body ran at least n times in total.
    bool awaitBodies(int n)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a count reached before the call as well as spurious wakeups. The
        // count is not reset when the thread is started again.
        return cond.wait_for(lock, kEventTimeout, [&] { return bodies >= n; });
    }

    std::atomic<int> starts{0};
    std::atomic<int> stops{0};
    std::atomic<bool> waitInBody{false};
    // 0 means that the body has not come to its wait; a real thread id is positive.
    std::atomic<pid_t> waiterTid{0};
    std::mutex mutex;
    std::condition_variable cond;
    int bodies = 0;
    std::string threadName;
    bool onWorker = false;
};

// Scheduler state of one of this process's threads ('S' while it blocks), or '?'.
char threadState(pid_t tid)
{
    // The line has the form "12 (name) S 1 ...". The name may itself contain a closing
    // parenthesis, so the search runs from the end, and the state is two characters after the
    // match. Text that is too short gives '?'.
    const std::string stat = readFileBytes("/proc/self/task/" + std::to_string(tid) + "/stat");
    const size_t nameEnd = stat.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= stat.size() ? '?' : stat[nameEnd + 2];
}

// Spins (bounded) until the worker is blocked inside its one-second wait: after it records its
// id its only blocking point is that wait.
bool awaitBlockedInWait(const Worker& worker)
{
    const auto deadline = Clock::now() + kEventTimeout;
    while (Clock::now() < deadline) {
        const pid_t tid = worker.waiterTid.load();
        // The id is tested first, as there is no thread to look up until it is set.
        if (tid != 0 && threadState(tid) == 'S')
            return true;
        std::this_thread::yield();
    }
    return false;
}

// Gives each test a worker and a thread that is built but not started. Tests may leave the thread
// running, since its destructor stops it.
class GThreadTest : public ::testing::Test {
protected:
    GThreadTest()
        : m_thread(function<int>(&m_worker, &Worker::body), "SensorThreadOfChannel1",
                   function<int>(&m_worker, &Worker::onStart), function<int>(&m_worker, &Worker::onStop))
    {
    }
    // The instant mode is shared by the whole process, so it is reset on both sides of each test.
    // gtest runs TearDown even after a failed ASSERT.
    void SetUp() override { GavrelTime::setInstant(false); }
    void TearDown() override { GavrelTime::setInstant(false); }

    // Must stay before m_thread: members are destroyed in reverse order, so the thread is stopped
    // while the worker it calls still exists.
    Worker m_worker;
    GThread m_thread;
};

TEST(FunctionTest, MisuseThrowsSafePointerReport)
{
    using Member = int (Worker::*)();
    Worker worker;
    // Only GVRuntimeError is caught; another exception type escapes and gtest reports it as a
    // failure of the test.
    const auto expectReport = [](const std::function<void()>& misuse, const char* what) {
        try {
            misuse();
            ADD_FAILURE() << what << ": no exception";
        } catch (const GVRuntimeError& error) {
            // rfind with position 0 can match only at the start, so 0 means that the message
            // begins with the prefix.
            EXPECT_EQ(0, std::string(error.what()).rfind("SafePointer Report:", 0)) << what << ": " << error.what();
        }
    };
    // The casts give the null pointers a type, which selects the constructor under test.
    expectReport([] { function<int> fn(static_cast<int (*)()>(nullptr)); }, "null function");
    expectReport([] { function<int> fn(static_cast<Worker*>(nullptr), &Worker::body); }, "null object");
    expectReport([&worker] { function<int> fn(&worker, static_cast<Member>(nullptr)); }, "null member");
    // Building an empty callable is allowed; the second pair of parentheses calls it, and that
    // throws.
    expectReport([] { function<int>()(); }, "empty callable called");
    expectReport([] { GThread thread(function<int>(), "empty", function<int>(), function<int>()); },
                 "thread without body");
    EXPECT_EQ(0, function<int>(plainZero)());
}

TEST_F(GThreadTest, RunsOnStartOnceThenTheBodyRepeatedlyThenOnStop)
{
    ASSERT_TRUE(m_thread.start());
    // A refused second start must not run onStart again, which the count of 1 below confirms.
    EXPECT_FALSE(m_thread.start()) << "already running";
    ASSERT_TRUE(m_worker.awaitBodies(3));
    EXPECT_TRUE(m_thread.isRunning());
    EXPECT_TRUE(m_thread.stop());
    EXPECT_FALSE(m_thread.isRunning());
    EXPECT_EQ(1, m_worker.starts.load());
    // Read directly after stop() without waiting: onStop has finished by the time stop() returns.
    EXPECT_EQ(1, m_worker.stops.load());
    std::lock_guard<std::mutex> lock(m_worker.mutex);
    EXPECT_EQ("SensorThreadOfC", m_worker.threadName) << "OS names are cut to 15 characters";
    EXPECT_TRUE(m_worker.onWorker);
    // The answer depends on the calling thread: true inside the body, false here on the test's own
    // thread.
    EXPECT_FALSE(GThread::onWorkerThread());
}

TEST_F(GThreadTest, StopWhenNotRunningSucceedsAndTheThreadCanStartAgain)
{
    // Stopping an idle thread succeeds but does not call onStop, so the final count is 2 and not
    // 3.
    EXPECT_TRUE(m_thread.stop());
    ASSERT_TRUE(m_thread.start());
    ASSERT_TRUE(m_worker.awaitBodies(1));
    ASSERT_TRUE(m_thread.stop());
    ASSERT_TRUE(m_thread.start());
    ASSERT_TRUE(m_worker.awaitBodies(2));
    ASSERT_TRUE(m_thread.stop());
    EXPECT_EQ(2, m_worker.starts.load());
    EXPECT_EQ(2, m_worker.stops.load());
}

TEST_F(GThreadTest, StopReturnsPromptlyWhileTheBodyWaitsOneSecond)
{
    // Set before start() so that the first pass already waits.
    m_worker.waitInBody = true;
    ASSERT_TRUE(m_thread.start());
    // Without this, stop() could arrive before the wait began and the test would not show that a
    // wait is cut short.
    ASSERT_TRUE(awaitBlockedInWait(m_worker));
    const auto begin = Clock::now();
    EXPECT_TRUE(m_thread.stop());
    EXPECT_LT(msSince(begin), kPromptlyMs);
    EXPECT_EQ(1, m_worker.stops.load());
}

TEST_F(GThreadTest, InstantWaitsOnTheWorkerStillBlockInsteadOfSpinning)
{
    GavrelTime::setInstant(true);
    m_worker.waitInBody = true;
    ASSERT_TRUE(m_thread.start());
    // If instant mode also applied on the worker, its wait would return at once and the body would
    // loop without pause.
    EXPECT_TRUE(awaitBlockedInWait(m_worker)) << "the worker never blocked: its instant waits spin";
    EXPECT_TRUE(m_thread.stop());
}

TEST_F(GThreadTest, DestructorStopsARunningThread)
{
    // Declared outside the block so that it outlives the thread and its counter can be read after
    // the destructor has run.
    Worker worker;
    {
        GThread thread(function<int>(&worker, &Worker::body), "short", function<int>(&worker, &Worker::onStart),
                       function<int>(&worker, &Worker::onStop));
        ASSERT_TRUE(thread.start());
        ASSERT_TRUE(worker.awaitBodies(1));
    }
    EXPECT_EQ(1, worker.stops.load());
}

// GavrelTime and GVDeviceTime

TEST(GavrelTimeTest, InstantWaitReturnsAtOnceAndIsCounted)
{
    GavrelTime::setInstant(true);
    // The counter is shared by the process and may already be above zero, so only the difference
    // is checked.
    const uint64_t before = GavrelTime::waitCount();
    const auto begin = Clock::now();
    GavrelTime::wait(GavrelTime(5, 0));
    EXPECT_LT(msSince(begin), kPromptlyMs);
    EXPECT_EQ(before + 1, GavrelTime::waitCount());
    EXPECT_TRUE(GavrelTime::isInstant());
    GavrelTime::setInstant(false);
    EXPECT_FALSE(GavrelTime::isInstant());
    EXPECT_EQ(5000000LL, GavrelTime(5, 0).totalMicroseconds());
}

TEST(GVDeviceTimeTest, PinnedClockGivesPinnedHourAndMinuteAndRealDate)
{
    GVDeviceTime::pin(7, 59);
    const DeviceTimeFields pinned = GVDeviceTime::getCurrentTime();
    EXPECT_EQ(7, pinned.hour);
    EXPECT_EQ(59, pinned.minute);
    // The lower bounds catch raw std::tm values, where 2024 is stored as 124 and January as 0.
    EXPECT_GE(pinned.year, 2024);
    EXPECT_GE(pinned.month, 1);
    EXPECT_LE(pinned.month, 12);
    EXPECT_LT(pinned.millisecond, 1000);

    GVDeviceTime::unpin();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const DeviceTimeFields free = GVDeviceTime::getCurrentTime();
    EXPECT_EQ(local.tm_year + 1900, free.year);
    EXPECT_EQ(local.tm_mday, free.day);
    // The clock is read twice and a minute may pass in between. Comparing minutes of the day keeps
    // that a difference of 1 even across an hour: 10:59 is 659 and 11:00 is 660.
    EXPECT_NEAR(local.tm_hour * 60 + local.tm_min, free.hour * 60 + free.minute, 1);
}

TEST(GVDeviceTimeTest, ReadersNeverSeeHalfOfAPin)
{
    // Pinned before the thread starts, so the reader cannot see the real time in its first rounds.
    GVDeviceTime::pin(8, 0);
    std::atomic<bool> done{false};
    std::thread pinner([&done] {
        // The two times differ in both hour and minute, so a mix of them is a value that was never
        // pinned.
        for (int i = 0; i < 2000; ++i)
            i % 2 ? GVDeviceTime::pin(7, 59) : GVDeviceTime::pin(8, 0);
        done = true;
    });
    int torn = 0;
    while (!done.load()) {
        const DeviceTimeFields t = GVDeviceTime::getCurrentTime();
        const int hhmm = t.hour * 100 + t.minute;
        if (hhmm != 759 && hhmm != 800)
            ++torn;
    }
    pinner.join();
    // Only after the join, as the thread could otherwise pin the clock again.
    GVDeviceTime::unpin();
    EXPECT_EQ(0, torn) << "7:00 or 8:59 would mix two pins";
}

// GVMutex

bool tryLockElsewhere(GVMutex& mutex)
{
    bool taken = false;
    // The attempt needs a second thread, because on the owner's thread the outcome would depend on
    // whether the mutex is recursive. A lock that was taken is released on the same thread, and
    // join() makes the result visible to the caller.
    std::thread([&] {
        taken = mutex.TryLock(__FILE__, __LINE__);
        if (taken)
            mutex.Unlock(__FILE__, __LINE__);
    }).join();
    return taken;
}

bool tryGuardElsewhere(GVMutex& mutex)
{
    bool owned = false;
    std::thread([&] {
        GVMutexTryManager guard(mutex, __FILE__, __LINE__);
        // Copied out while the guard lives; its destructor then releases the mutex if it was
        // taken.
        owned = guard.owns();
    }).join();
    return owned;
}

TEST(GVMutexTest, TryLockFailsWhileAnotherThreadHoldsTheLock)
{
    GVMutex mutex;
    // Shows first that the probe succeeds on a free mutex, so that the failures below can only
    // come from the lock.
    EXPECT_TRUE(tryLockElsewhere(mutex));
    mutex.Lock(__FILE__, __LINE__);
    EXPECT_FALSE(tryLockElsewhere(mutex));
    EXPECT_FALSE(tryGuardElsewhere(mutex));
    mutex.Unlock(__FILE__, __LINE__);
    EXPECT_TRUE(tryGuardElsewhere(mutex));
}

TEST(GVMutexTest, GuardsReleaseAtScopeEnd)
{
    GVMutex mutex;
    {
        GVMutexManager guard(mutex, __FILE__, __LINE__);
        EXPECT_FALSE(tryLockElsewhere(mutex));
    }
    EXPECT_TRUE(tryLockElsewhere(mutex));
    {
        GVMutexTryManager guard(mutex, __FILE__, __LINE__);
        ASSERT_TRUE(guard.owns());
        EXPECT_FALSE(tryLockElsewhere(mutex));
    }
    EXPECT_TRUE(tryLockElsewhere(mutex));
}

// SystemInfoParser

using MachineInfoTest = HostFiles;

TEST_F(MachineInfoTest, ParsesKeysSkippingCommentsBlanksAndGarbage)
{
    struct Row {
        const char* text;
        int type;
        const char* model;
        const char* code;
    };
    // A field that keeps 99, "old-model" or "old-code" was not set by the file. Spaces around keys
    // and values go, but "M 2" keeps its inner one. "abc", "12x" and a number too large for int
    // leave the old type. "a=b" shows that the first equals sign splits the line, and an empty
    // value does overwrite the model.
    const Row rows[] = {
        {"DeviceType=14\nHardwareModel=Hi3516CV500\nHardwareCode=C1\n", 14, "Hi3516CV500", "C1"},
        {"  DeviceType =  4 \r\n HardwareModel\t= M 2 \r\nHardwareCode=X\r\n", 4, "M 2", "X"},
        {"# DeviceType=9\n\n   \nDeviceType=1\n#HardwareCode=no\n", 1, "old-model", "old-code"},
        {"garbage line\n=lonely\nDeviceType=abc\nDeviceType=12x\nUnknown=3\nHardwareCode=a=b\n", 99, "old-model", "a=b"},
        {"DeviceType=99999999999\nHardwareModel=\n", 99, "", "old-code"},
        {"", 99, "old-model", "old-code"},
    };
    for (const Row& row : rows) {
        const std::string name = path("machineinfo.ini");
        writeFileBytes(name, row.text);
        MachineInfo info;
        info.setDeviceType(99);
        info.setHardwareModel("old-model");
        info.setHardwareCode("old-code");
        // Bad lines and an empty file still give true; only a file that cannot be read gives
        // false.
        ASSERT_TRUE(SystemInfoParser::parseMachineInfo(name.c_str(), info)) << row.text;
        EXPECT_EQ(row.type, info.getDeviceType()) << row.text;
        EXPECT_EQ(row.model, info.getHardwareModel()) << row.text;
        EXPECT_EQ(row.code, info.getHardwareCode()) << row.text;
    }
}

TEST_F(MachineInfoTest, MissingFileGivesFalseAndLeavesInfoAlone)
{
    MachineInfo info;
    info.setDeviceType(5);
    EXPECT_FALSE(SystemInfoParser::parseMachineInfo(path("missing.ini").c_str(), info));
    EXPECT_FALSE(SystemInfoParser::parseMachineInfo(nullptr, info));
    EXPECT_EQ(5, info.getDeviceType());
    DeviceType type;
    type.setDeviceTypeId(DeviceType::THERMAL_DEVICE);
    EXPECT_EQ(14, type.getDeviceTypeId());
}

// ModuleConfigureParser

using ModuleConfigureTest = HostFiles;

TEST_F(ModuleConfigureTest, AppendsTheModulesOfTheMatchingModelAndCode)
{
    const std::string name = path("moduleConfig.xml");
    writeFileBytes(name, "<?xml version=\"1.0\"?>\n<moduleConfig>\n"
                         "  <module hardwareModel=\"M1\" hardwareCode=\"C1\" moduleId=\"3\" parameters=\"p3\" detail=\"(a=1)\"/>\n"
                         "  <module hardwareModel=\"M1\" hardwareCode=\"C2\" moduleId=\"4\" parameters=\"p4\"/>\n"
                         "  <module hardwareModel=\"M2\" hardwareCode=\"C1\" moduleId=\"5\"/>\n"
                         "  <other hardwareModel=\"M1\" hardwareCode=\"C1\" moduleId=\"6\"/>\n"
                         "  <module hardwareModel=\"M1\" hardwareCode=\"C1\" moduleId=\"x\"/>\n"
                         "  <module hardwareModel=\"M1\" hardwareCode=\"C1\"/>\n"
                         "  <module hardwareModel=\"M1\" hardwareCode=\"C1\" moduleId=\"7\"/>\n"
                         "</moduleConfig>\n");
    // Starts with one default entry, so a parser that clears the list is noticed.
    std::vector<ModuleConfigure> list(1);
    ASSERT_TRUE(ModuleConfigureParser::parse(name.c_str(), "M1", "C1", list));
    ASSERT_EQ(3u, list.size()) << "appended after the entry that was there";
    // Ids 4, 5 and 6 fail on the code, the model and the element name; the entries with moduleId
    // "x" or without one are skipped too. Attributes that are absent read as empty strings.
    EXPECT_EQ(3, list[1].getModuleId());
    EXPECT_EQ("p3", list[1].getParameters());
    EXPECT_EQ("(a=1)", list[1].getDetail());
    EXPECT_EQ(7, list[2].getModuleId());
    EXPECT_EQ("", list[2].getParameters());
    EXPECT_EQ("", list[2].getDetail());

    std::vector<ModuleConfigure> none;
    // No match is a valid result: true with an empty list, unlike the unreadable files below.
    EXPECT_TRUE(ModuleConfigureParser::parse(name.c_str(), "M9", "C1", none));
    EXPECT_TRUE(none.empty());
}

TEST_F(ModuleConfigureTest, LineEndsOfTheFileBecomeLineFeedsBeforeParsing)
{
    const struct {
        const char* detail; // as it stands in the file
        const char* read;
    } rows[] = {
        {"(a=1)\r\n(b=2)", "(a=1)\n(b=2)"},
        {"(a=1)\r(b=2)", "(a=1)\n(b=2)"},
        {"(a=1)\r\r\n(b=2)\n", "(a=1)\n\n(b=2)\n"},
        {"(a=1)\n\r(b=2)\r", "(a=1)\n\n(b=2)\n"},
        {"(a=1)&#13;&#10;(b=2)", "(a=1)\r\n(b=2)"}, // a written character is not a line end of the file
    };
    for (const auto& row : rows) {
        const std::string name = path("moduleConfig.xml");
        writeFileBytes(name, std::string("<moduleConfig>\r\n<module hardwareModel=\"M1\" hardwareCode=\"C1\" "
                                         "moduleId=\"3\" detail=\"") +
                                 row.detail + "\"/>\r\n</moduleConfig>\r\n");
        std::vector<ModuleConfigure> list;
        ASSERT_TRUE(ModuleConfigureParser::parse(name.c_str(), "M1", "C1", list)) << row.detail;
        ASSERT_EQ(1u, list.size()) << row.detail;
        EXPECT_EQ(row.read, list[0].getDetail()) << "detail in the file: " << ::testing::PrintToString(row.detail);
    }
}

TEST_F(ModuleConfigureTest, FilesPastTheSizeOrAttributeCapGiveFalse)
{
    constexpr size_t kSizeCap = 256 * 1024; // the parser's cap on the file
    constexpr size_t kAttributeCap = 256;   // the XML bounds' cap per element
    const auto withAttributes = [](size_t extra) {
        std::string module = "<module hardwareModel=\"M1\" hardwareCode=\"C1\" moduleId=\"3\"";
        for (size_t i = 0; i < extra; ++i)
            module += " a" + std::to_string(i) + "=\"\"";
        return "<moduleConfig>" + module + "/></moduleConfig>";
    };
    const auto ofSize = [&](size_t size) {
        std::string text = withAttributes(0);
        text.insert(text.size() - std::strlen("</moduleConfig>"), size - text.size(), ' ');
        return text;
    };
    const struct {
        std::string text;
        bool parsed;
        const char* what;
    } rows[] = {
        {ofSize(kSizeCap), true, "a file of the size cap"},
        {ofSize(kSizeCap + 1), false, "a file one byte past the size cap"},
        {withAttributes(kAttributeCap - 3), true, "a module of the attribute cap"},
        {withAttributes(kAttributeCap - 2), false, "a module one attribute past the cap"},
    };
    for (const auto& row : rows) {
        const std::string name = path("moduleConfig.xml");
        writeFileBytes(name, row.text);
        std::vector<ModuleConfigure> list;
        EXPECT_EQ(row.parsed, ModuleConfigureParser::parse(name.c_str(), "M1", "C1", list)) << row.what;
        EXPECT_EQ(row.parsed ? 1u : 0u, list.size()) << row.what;
    }
}

TEST_F(ModuleConfigureTest, UnreadableFilesGiveFalse)
{
    const struct {
        const char* name;
        const char* text;
    } rows[] = {
        {"broken.xml", "<moduleConfig><module "},
        {"wrongroot.xml", "<other><module hardwareModel=\"M1\" hardwareCode=\"C1\" moduleId=\"3\"/></other>"},
        {"empty.xml", ""},
    };
    for (const auto& row : rows) {
        writeFileBytes(path(row.name), row.text);
        std::vector<ModuleConfigure> list;
        EXPECT_FALSE(ModuleConfigureParser::parse(path(row.name).c_str(), "M1", "C1", list)) << row.name;
        EXPECT_TRUE(list.empty()) << row.name;
    }
    std::vector<ModuleConfigure> list;
    EXPECT_FALSE(ModuleConfigureParser::parse(path("missing.xml").c_str(), "M1", "C1", list));
}

// StringHandler and sy_system

TEST(StringHandlerTest, SplitKeepsEmptyPiecesInOrder)
{
    struct Row {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    };
    // The pieces are always one more than the separators found, so "" gives one empty piece. "2-3"
    // stays whole because a single dash is not the separator, and an empty separator does not
    // split at all.
    const Row rows[] = {
        {"a,,b", ",", {"a", "", "b"}},
        {"", ",", {""}},
        {"abc", ",", {"abc"}},
        {",a,", ",", {"", "a", ""}},
        {"1--2-3--", "--", {"1", "2-3", ""}},
        {"a,b", "", {"a,b"}},
    };
    for (const Row& row : rows) {
        // The entry already there must survive, since split appends.
        std::vector<std::string> pieces{"kept"};
        StringHandler::split(row.text, pieces, row.separator);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), row.pieces.begin(), row.pieces.end());
        EXPECT_EQ(expected, pieces) << "\"" << row.text << "\" by \"" << row.separator << "\"";
    }
}

TEST(StringHandlerTest, Str2TypeReadsLeadingNumberOrFails)
{
    int value = 7;
    EXPECT_TRUE(StringHandler::str2type<int>(" 42x", value));
    EXPECT_EQ(42, value);
    EXPECT_FALSE(StringHandler::str2type<int>("x1", value));
    // The failed conversion leaves the earlier 42 in place.
    EXPECT_EQ(42, value);
}

TEST(SySystemTest, ReturnsTheExitStatus)
{
    const struct {
        const char* command;
        int status;
    } rows[] = {{"true", 0}, {"exit 3", 3}, {"false", 1}, {"kill -9 $$", -1}, {"no-such-command-here 2>/dev/null", 127}};
    for (const auto& row : rows)
        EXPECT_EQ(row.status, sy_system(row.command, 30)) << row.command;
    EXPECT_EQ(-1, sy_system(nullptr, 30));
}

// The command's pid file, once the command has written it.
pid_t readPid(const std::string& name)
{
    const std::string text = readFileBytes(name);
    // stol stops at the line end that echo adds. An empty file gives -1, which the caller's check
    // for a positive id rejects.
    return text.empty() ? -1 : static_cast<pid_t>(std::stol(text));
}

// True when the process ends within the timeout (or is gone already).
bool processEnds(pid_t pid)
{
    // The process was started by the command's shell and is not a child of the test, so waitpid
    // cannot be used. A pidfd can watch any process.
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return errno == ESRCH;
    // A pidfd becomes readable when its process ends. poll then gives 1, against 0 on a timeout.
    pollfd entry{fd, POLLIN, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::chrono::milliseconds(kEventTimeout).count()));
    close(fd);
    return ready == 1;
}

using SySystemTimeoutTest = HostFiles;

TEST_F(SySystemTimeoutTest, EndsTheCommandAndItsChildren)
{
    const std::string pidFile = path("pid");
    // The shell writes the id of its background sleep and then waits for it. Without the wait it
    // would exit at once and the one-second limit would never be reached.
    const std::string command = "sleep 30 & echo $! > " + pidFile + "; wait";
    const auto begin = Clock::now();
    EXPECT_EQ(-1, sy_system(command.c_str(), 1));
    EXPECT_LT(msSince(begin), 5000);
    const pid_t child = readPid(pidFile);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(processEnds(child)) << "the command's own children are ended too";
}

// One end of a socket pair for a command: inherited by it (its number goes into the command),
// while the test's end is not.
class CommandSocket {
public:
    CommandSocket()
    {
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_ends) == 0)
            fcntl(m_ends[1], F_SETFD, 0);
    }
    ~CommandSocket()
    {
        for (int& fd : m_ends) {
            if (fd >= 0)
                close(fd);
        }
    }
    CommandSocket(const CommandSocket&) = delete;
    CommandSocket& operator=(const CommandSocket&) = delete;

    bool ok() const { return m_ends[0] >= 0 && m_ends[1] >= 0; }
    std::string commandFd() const { return std::to_string(m_ends[1]); }
    // Once the command runs: only the command's processes hold its end from now on.
    void closeCommandEnd()
    {
        close(m_ends[1]);
        m_ends[1] = -1;
    }
    bool send(const std::string& text) const
    {
        return ::send(m_ends[0], text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }
    // What the command's processes write, up to a line end or until none of them holds the end
    // any more; the timeout only guards against a hang.
    std::string line() const
    {
        std::string text;
        char c = 0;
        pollfd entry{m_ends[0], POLLIN, 0};
        const int guardMs = static_cast<int>(std::chrono::milliseconds(kEventTimeout).count());
        while (text.empty() || text.back() != '\n') {
            if (poll(&entry, 1, guardMs) != 1 || ::read(m_ends[0], &c, 1) != 1)
                break;
            text += c;
        }
        return text;
    }

private:
    int m_ends[2] = {-1, -1};
};

TEST(SySystemTest, ZeroOrNegativeTimeoutMeansNoLimit)
{
    for (int timeout : {0, -1}) {
        SCOPED_TRACE(testing::Message() << "timeout " << timeout);
        CommandSocket socket;
        ASSERT_TRUE(socket.ok());
        const std::string fd = socket.commandFd();
        const std::string command = "echo up >&" + fd + "; read -r _ <&" + fd + "; exit 4";
        int status = -2;
        std::thread runner([&] { status = sy_system(command.c_str(), timeout); });
        // The command waits for the test's word: a limit of no time would have ended it first.
        const std::string up = socket.line();
        socket.send("go\n");
        runner.join();
        EXPECT_EQ("up\n", up);
        EXPECT_EQ(4, status);
    }
}

TEST(SySystemTest, CommandRunsWithTheDefaultSignalMask)
{
    int status = -2;
    // A host thread that blocks SIGTERM (to take it with sigwait, say) does not pass that on.
    std::thread host([&status] {
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &term, nullptr);
        status = sy_system("trap 'exit 7' TERM; kill -TERM $$; exit 3", 30);
    });
    host.join();
    EXPECT_EQ(7, status) << "the command got the SIGTERM it waited for";
}

TEST(SySystemTest, BackgroundProcessesOutliveANormalEnd)
{
    CommandSocket socket;
    ASSERT_TRUE(socket.ok());
    const std::string fd = socket.commandFd();
    ASSERT_EQ(0, sy_system(("(read -r _ <&" + fd + "; echo alive >&" + fd + ") &").c_str(), 30));
    socket.closeCommandEnd();
    // The background process answers only now, after the command has ended.
    socket.send("go\n");
    EXPECT_EQ("alive\n", socket.line());
}

using SySystemFilesTest = HostFiles;

TEST_F(SySystemFilesTest, FilesHeldOpenAreNotInheritedByTheCommand)
{
    writeFileBytes(path("held-read"), "bytes");
    GVFile reading;
    ASSERT_TRUE(reading.open(path("held-read").c_str(), GVFile::modeRead));
    GVFile writing;
    ASSERT_TRUE(writing.open(path("held-write").c_str(), GVFile::modeWrite | GVFile::modeTruncate));
    // A descriptor opened without the flag is inherited: the listing does show what it holds.
    const int witness = open(path("witness").c_str(), O_RDONLY | O_CREAT, 0600);
    ASSERT_GE(witness, 0);

    const int status = sy_system(("ls -l /proc/$$/fd/ > " + path("fds")).c_str(), 30);
    close(witness);

    ASSERT_EQ(0, status);
    const std::string fds = readFileBytes(path("fds"));
    EXPECT_NE(std::string::npos, fds.find(path("witness"))) << fds;
    EXPECT_EQ(std::string::npos, fds.find(path("held-read"))) << fds;
    EXPECT_EQ(std::string::npos, fds.find(path("held-write"))) << fds;
}

TEST(SySystemTest, RunsFromSeveralThreadsAtOnce)
{
    constexpr int kThreads = 4;
    // -2 is neither an exit status nor the -1 of a failure, so a result that was never written
    // stands out.
    std::vector<int> results(kThreads, -2);
    std::vector<std::thread> runners;
    for (int t = 0; t < kThreads; ++t)
        runners.emplace_back([t, &results] { results[t] = sy_system(("exit " + std::to_string(t + 10)).c_str(), 30); });
    for (std::thread& runner : runners)
        runner.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(t + 10, results[t]) << "thread " << t;
}

} // namespace
