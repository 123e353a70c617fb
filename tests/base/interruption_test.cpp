// What a program ending at once (a second Ctrl+C) takes along: the child process groups and the
// private folders registered, removed with what a signal handler may call.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/Interruption.h"
#include "support/ScratchDir.h"

namespace lorvane {
namespace {

TEST(Interruption, EndingAtOnceKillsTheRegisteredGroupsAndRemovesTheFolders) {
    lorvane::testing::ScratchDir scratch("lorvane-interruption");
    const std::filesystem::path folder = scratch.dir() / "lorvane-AbCdEf", kept = scratch.dir() / "kept";
    std::filesystem::create_directories(folder / "profile" / "user" / "deep");
    std::filesystem::create_directories(kept);
    for (int i = 0; i < 300; ++i) std::ofstream(folder / "profile" / ("f" + std::to_string(i))) << i;
    std::ofstream(folder / "profile" / "user" / "deep" / "registrymodifications.xcu") << "x";
    std::filesystem::create_symlink("/", folder / "link-out");  // followed, it would reach everything

    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        ::pause();
        ::_exit(0);
    }
    ::setpgid(child, child);
    const int group = registerChildGroup(child), dir = registerTempPath(folder.string());
    ASSERT_GE(group, 0);
    ASSERT_GE(dir, 0);
    cleanUpAtOnce();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(std::filesystem::exists(kept));
    unregisterChildGroup(group);
    unregisterTempPath(dir);

    // Unregistered, nothing is touched any more.
    std::filesystem::create_directories(folder);
    cleanUpAtOnce();
    EXPECT_TRUE(std::filesystem::exists(folder));
}

TEST(Interruption, TheStopFlagTellsWhetherItWasAskedBefore) {
    clearStopRequest();
    EXPECT_FALSE(stopRequested());
    EXPECT_FALSE(requestStop());
    EXPECT_TRUE(requestStop());
    EXPECT_TRUE(stopRequested());
    clearStopRequest();
}

}  // namespace
}  // namespace lorvane
