// Platform layer pieces the start-up relies on: IPC directory, config base, detached spawn.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/environment.h"
#include "platform/ipc_directory.h"
#include "platform/process.h"
#include "tests/support/test_dirs.h"

namespace qarnix {
namespace {

// While TestDirs is alive the IPC directory is its run directory, and a named pipe path is that
// directory joined with the name.
TEST(IpcDirectory, RuntimeDirElseAPrivateTmpDirectory) {
    test::TestDirs dirs;
    EXPECT_EQ(platform::IpcDirectory(), dirs.run().string());
    EXPECT_EQ(platform::IpcPath("QarnixPipe"), (dirs.run() / "QarnixPipe").string());

    // With XDG_RUNTIME_DIR unset, IpcDirectory must create a per-user directory under /tmp named
    // with the numeric uid (uid 1000 gives /tmp/qarnix-1000) and return it.
    unsetenv("XDG_RUNTIME_DIR");
    const std::string fallback = "/tmp/qarnix-" + std::to_string(getuid());
    EXPECT_EQ(platform::IpcDirectory(), fallback);
    struct stat st {};
    ASSERT_EQ(stat(fallback.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Masking with 0777 keeps only the permission bits, so the file type and any setuid, setgid or
    // sticky bits do not affect the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, getuid());
}

TEST(SpawnDetached, OwnSessionWorkingDirectoryAndNoInheritedDescriptors) {
    test::TestDirs dirs;
    const auto bin = dirs.sdk() / "bin";
    std::filesystem::create_directories(bin);
    const auto script = bin / "probe";
    // The script writes to result.tmp and renames it last, so once result exists its contents are
    // complete.
    const auto result = dirs.root() / "result";
    // Working directory, whether it leads its own session, whether fd 200 came along.
    std::ofstream(script) << "#!/bin/sh\n"
                             "pwd > " << result.string() << ".tmp\n"
                             "sid=$(cut -d' ' -f6 /proc/$$/stat)\n"
                             "[ \"$sid\" = \"$$\" ] && echo leader >> " << result.string() << ".tmp\n"
                             "[ -e /proc/$$/fd/200 ] && echo inherited >> " << result.string() << ".tmp\n"
                             "mv " << result.string() << ".tmp " << result.string() << "\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    constexpr int kProbeFd = 200;
    // dup2 leaves the new descriptor without FD_CLOEXEC, so it reaches the child unless
    // SpawnDetached closes it; the script writes "inherited" if it finds fd 200.
    ASSERT_EQ(dup2(STDOUT_FILENO, kProbeFd), kProbeFd);  // not close-on-exec

    std::string error;
    pid_t pid = platform::SpawnDetached(script.c_str(), bin.c_str(), &error);
    // Closing the probe descriptor right after the spawn means only the child's state at spawn
    // time is tested.
    close(kProbeFd);
    ASSERT_GT(pid, 0) << error;
    int status = 0;
    // Waiting on the returned pid requires the probe to be a direct child; the script's final mv
    // has run before waitpid returns.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    std::ifstream in(result);
    std::stringstream text;
    text << in.rdbuf();
    // Expected: pwd printed the bin directory given as working directory, "leader" because the
    // session id equals the shell's pid, and no "inherited" line.
    EXPECT_EQ(text.str(), bin.string() + "\nleader\n");

    // A path that does not exist makes the spawn fail with -1 and fills in the error text.
    EXPECT_EQ(platform::SpawnDetached((bin / "missing").c_str(), bin.c_str(), &error), -1);
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace qarnix
