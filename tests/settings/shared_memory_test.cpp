// Shared-memory segments on real files and locks: opening, the request checks
// with their reports, reads, and bounded lock waits against other holders.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "system_link/segment_files.h"
#include "system_link/shared_memory_segment.h"
#include "tests/settings/log_capture.h"
#include "tests/settings/temp_env.h"

namespace qarnix {
namespace {

// The fixture creates the segment under this name with kSize bytes before each test.
constexpr const char* kName = "TestSegment";
constexpr uint32_t kSize = 64;
// Bounds lock waits in tests that expect a timeout; the expected report quotes the same 20 ms.
constexpr int kShortWaitMs = 20;

class SharedMemoryTest : public ::testing::Test {
protected:
    // Every test starts with a fresh data file of kSize bytes and its lock file, which appear in
    // env_'s runtime directory.
    void SetUp() override { ASSERT_TRUE(CreateSegmentFiles(kName, kSize)); }
    // Segment errors are logged at ERROR level under Internal, and this helper matches that level
    // and category.
    bool HasError(const std::string& message) const { return log_.Has(" ERROR ", "Internal", message); }

    test::TempEnv env_;
    test::LogCapture log_;
};

TEST_F(SharedMemoryTest, CreatesPrivateFilesInTheIpcDirectory) {
    // The data file is as long as requested and readable and writable by its owner only; the
    // companion file with the Semaphore suffix is the one later tests lock with flock.
    EXPECT_EQ(std::filesystem::file_size(env_.Runtime() / kName), kSize);
    auto perms = std::filesystem::status(env_.Runtime() / kName).permissions();
    EXPECT_EQ(perms, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(std::filesystem::exists(env_.Runtime() / "TestSegmentSemaphore"));
}

TEST_F(SharedMemoryTest, MissingSegmentStaysClosed) {
    SharedMemorySegment segment;
    segment.Open("NoSuchSegment");
    EXPECT_FALSE(segment.IsOpen());
    // Opening a missing segment logs the open error and a creation failure, leaves the object
    // closed and creates no file.
    EXPECT_TRUE(HasError("Could not open file mapping object (2).\n")) << log_.All();
    EXPECT_TRUE(HasError("Failed to create the Shared Memory file"));
    // Later access on a closed object fails: Lock returns null with a report and Read copies
    // nothing.
    EXPECT_EQ(segment.Lock(0, 0), nullptr);
    EXPECT_TRUE(HasError("Shared Memory file is not open"));
    char byte = 0;
    EXPECT_EQ(segment.Read(0, &byte, 1), 0u);
    EXPECT_FALSE(std::filesystem::exists(env_.Runtime() / "NoSuchSegment"));
}

TEST_F(SharedMemoryTest, EmptySegmentCannotBeMapped) {
    // A zero-length file exists but cannot be mapped, so Open fails at the mapping step.
    ASSERT_TRUE(CreateSegmentFiles("Empty", 0));
    SharedMemorySegment segment;
    segment.Open("Empty");
    EXPECT_FALSE(segment.IsOpen());
    EXPECT_TRUE(log_.All().find("MapViewOfFile error: ") != std::string::npos) << log_.All();
    EXPECT_TRUE(HasError("Failed to create the Shared Memory file"));
}

TEST_F(SharedMemoryTest, LockChecksRequestsWithTheirReports) {
    struct Case {
        uint32_t offset, dataSize;
        bool granted;
        std::vector<std::string> reports;
    };
    // Traced against 64 bytes: offset 10 with 54 bytes ends exactly at 64 and is granted, with 60
    // it would end at 70 and is refused, and offset 64 with 0 bytes is allowed; the fit check is
    // skipped once the offset itself is past the end, as the 70, 100 row shows.
    const Case cases[] = {
        {0, 0, true, {}},
        {0, kSize, true, {}},
        {kSize, 0, true, {}},
        {10, 54, true, {}},
        {10, 60, false, {"Data size 60 won't fit in the Shared Memory at offset 10"}},
        {0, 100, false, {"Data size 100 is larger then the Shared Memory size 64",
                         "Data size 100 won't fit in the Shared Memory at offset 0"}},
        {70, 10, false, {"Memory offset 70 is larger then the Shared Memory size 64"}},
        {70, 100, false, {"Memory offset 70 is larger then the Shared Memory size 64",
                          "Data size 100 is larger then the Shared Memory size 64"}},
    };
    SharedMemorySegment segment;
    segment.Open(kName);
    ASSERT_TRUE(segment.IsOpen());
    ASSERT_EQ(segment.Size(), kSize);
    for (const Case& c : cases) {
        log_.Clear();
        uint8_t* at = segment.Lock(c.offset, c.dataSize);
        EXPECT_EQ(at != nullptr, c.granted) << c.offset << " " << c.dataSize;
        EXPECT_EQ(segment.IsLocked(), c.granted);
        // Unlock is called whether or not the lock was granted, and the report count must match
        // exactly, so no extra messages may appear.
        segment.Unlock();
        EXPECT_FALSE(segment.IsLocked());
        for (const std::string& report : c.reports) EXPECT_TRUE(HasError(report)) << report << "\n" << log_.All();
        EXPECT_EQ(log_.Count(), c.reports.size()) << log_.All();
    }
}

TEST_F(SharedMemoryTest, WritesAreSeenByAnotherMappingAndReadsAreBounded) {
    // Two separate objects map the same file, so bytes written under one object's lock are read
    // through the other.
    SharedMemorySegment writer;
    writer.Open(kName);
    uint8_t* at = writer.Lock(8, 4);
    ASSERT_NE(at, nullptr);
    std::memcpy(at, "abcd", 4);
    writer.Unlock();

    SharedMemorySegment reader;
    reader.Open(kName);
    char text[8] = {};
    EXPECT_EQ(reader.Read(8, text, 4), 4u);
    EXPECT_STREQ(text, "abcd");
    // A read at the end copies what is left.
    uint8_t tail[kSize] = {};
    // Offset 60 with 4 bytes ends exactly at the segment's end.
    EXPECT_EQ(reader.Read(kSize - 4, tail, 4), 4u);
    // A null destination copies nothing and logs a read failure.
    EXPECT_EQ(reader.Read(0, nullptr, 4), 0u);
    EXPECT_TRUE(HasError("Failed to read data"));
    EXPECT_EQ(reader.RemainingSize(10), kSize - 10);
    // Offset 65 is one past the end, so nothing remains and the offset check reports it.
    EXPECT_EQ(reader.RemainingSize(kSize + 1), 0u);
    EXPECT_TRUE(HasError("Memory offset 65 is larger then the Shared Memory size 64"));
}

// The client keeps one object while the file is recreated smaller and later cut short; its Size
// and reads follow the file as it is now, not as it was when opened.
TEST_F(SharedMemoryTest, AClientFollowsASegmentThatWasReplacedOrShrunk) {
    constexpr uint32_t kLarge = 64 * 1024;
    ASSERT_TRUE(CreateSegmentFiles(kName, kLarge));
    SharedMemorySegment client;
    client.Open(kName);
    ASSERT_EQ(client.Size(), kLarge);

    // A restarted background process publishes a smaller segment; the client reads what it wrote.
    ASSERT_TRUE(CreateSegmentFiles(kName, kSize));
    SharedMemorySegment restarted;
    restarted.Open(kName);
    uint8_t* at = restarted.Lock(0, 4);
    ASSERT_NE(at, nullptr);
    std::memcpy(at, "new", 4);
    restarted.Unlock();
    char text[4] = {};
    EXPECT_EQ(client.Read(0, text, sizeof text), 4u);
    EXPECT_STREQ(text, "new");
    EXPECT_EQ(client.Size(), kSize);

    // A file cut short in place: what lay beyond its end is refused, never touched.
    ASSERT_TRUE(CreateSegmentFiles(kName, kLarge));
    // Locking once makes the client take up the recreated large size before the file is cut.
    client.Lock(0, 0);
    client.Unlock();
    ASSERT_EQ(client.Size(), kLarge);
    std::filesystem::resize_file(env_.Runtime() / kName, kSize);
    // After the cut, offset 32768 lies past the new end and is refused; a read of the old full
    // size returns 0 rather than a partial copy, while a read of the remaining 64 bytes succeeds.
    EXPECT_EQ(client.Lock(kLarge / 2, 16), nullptr);
    EXPECT_EQ(client.RemainingSize(0), kSize);
    std::vector<char> all(kLarge);
    EXPECT_EQ(client.Read(0, all.data(), kLarge), 0u);
    EXPECT_EQ(client.Read(0, all.data(), kSize), kSize);
}

TEST_F(SharedMemoryTest, SegmentTextNeverReadsPastTheEnd) {
    const uint8_t terminated[] = {'{', '}', 0, 'x'};
    // Text ends at the first NUL; without one, all given bytes are taken, and a null pointer
    // yields an empty string.
    EXPECT_EQ(SegmentText(terminated, sizeof terminated), "{}");
    const uint8_t unterminated[] = {'[', '1', ']'};
    EXPECT_EQ(SegmentText(unterminated, sizeof unterminated), "[1]");
    EXPECT_EQ(SegmentText(nullptr, 10), "");
}

TEST_F(SharedMemoryTest, LockWaitIsBoundedWhileAnotherHolderStalls) {
    // Another process's open file description, as the background process would hold it.
    int holder = open((env_.Runtime() / "TestSegmentSemaphore").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    SharedMemorySegment segment;
    segment.Open(kName);
    segment.SetLockWaitMs(kShortWaitMs);
    // The lock is refused after the 20 ms wait, and Read, which also needs the lock, copies
    // nothing.
    EXPECT_EQ(segment.Lock(0, 4), nullptr);
    EXPECT_TRUE(HasError("Timed out after 20 ms waiting for the Shared Memory lock")) << log_.All();
    char byte;
    EXPECT_EQ(segment.Read(0, &byte, 1), 0u);

    flock(holder, LOCK_UN);
    // Once the other holder unlocks, the same object locks normally.
    EXPECT_NE(segment.Lock(0, 4), nullptr);
    segment.Unlock();
    close(holder);
}

TEST_F(SharedMemoryTest, TwoObjectsInOneProcessExcludeEachOther) {
    // Each object opens its own lock file, so a lock held by one makes the other time out until it
    // is released.
    SharedMemorySegment first, second;
    first.Open(kName);
    second.Open(kName);
    second.SetLockWaitMs(kShortWaitMs);
    ASSERT_NE(first.Lock(0, 0), nullptr);
    EXPECT_EQ(second.Lock(0, 0), nullptr);
    first.Unlock();
    EXPECT_NE(second.Lock(0, 0), nullptr);
    second.Unlock();
}

TEST_F(SharedMemoryTest, OneObjectSharedByThreadsLocksOnce) {
    SharedMemorySegment segment;
    segment.Open(kName);
    segment.SetLockWaitMs(kShortWaitMs);
    ASSERT_NE(segment.Lock(0, 0), nullptr);
    // Another thread using the same object must wait for the holder, not share its lock.
    uint8_t* second = reinterpret_cast<uint8_t*>(1);
    // The second thread's lock must time out while the first thread holds it through the same
    // object.
    std::thread([&] { second = segment.Lock(0, 0); }).join();
    EXPECT_EQ(second, nullptr);
    segment.Unlock();
    std::thread([&] {
        second = segment.Lock(0, 0);
        segment.Unlock();
    }).join();
    EXPECT_NE(second, nullptr);
}

TEST_F(SharedMemoryTest, LockOfADeadHolderIsReleased) {
    const std::string lockPath = (env_.Runtime() / "TestSegmentSemaphore").string();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child takes the lock, signals through the pipe and exits without unlocking; _exit skips
    // the test framework's exit handlers in the forked copy.
    if (child == 0) {
        int fd = open(lockPath.c_str(), O_RDWR);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        char c = 1;
        if (write(ready[1], &c, 1) != 1) _exit(1);
        _exit(0);  // dies holding the lock
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    int status = 0;
    // Waiting for the child's exit ensures its descriptors, and with them the flock, are gone
    // before the parent locks with the default wait.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(ready[0]);
    close(ready[1]);

    SharedMemorySegment segment;
    segment.Open(kName);
    EXPECT_NE(segment.Lock(0, 0), nullptr);
    segment.Unlock();
}

TEST_F(SharedMemoryTest, DestroyingALockedSegmentReleasesIt) {
    {
        SharedMemorySegment segment;
        segment.Open(kName);
        ASSERT_NE(segment.Lock(0, 0), nullptr);
    }
    SharedMemorySegment other;
    other.Open(kName);
    other.SetLockWaitMs(kShortWaitMs);
    EXPECT_NE(other.Lock(0, 0), nullptr);
    other.Unlock();
}

}  // namespace
}  // namespace qarnix
