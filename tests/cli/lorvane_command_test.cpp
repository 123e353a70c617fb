// The `lorvane` executable's command line, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Result {
    int status = -1;
    std::string output;
};

// Runs the program with `args`, capturing standard output or standard error; `prefix` (environment
// settings, a wrapper) goes before the program.
Result runLorvane(const std::string& args, bool standardError, const std::string& prefix = "") {
    std::string cmd = prefix + " '" + LORVANE_EXECUTABLE + "' " + args + (standardError ? " 2>&1 >/dev/null" : " 2>/dev/null");
    Result r;
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return r;
    std::array<char, 4096> buf{};
    while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) r.output.append(buf.data(), n);
    int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

TEST(LorvaneCommandLine, UnknownSubcommandListsEveryCommandAsHelpDoes) {
    Result help = runLorvane("--help", false);
    ASSERT_EQ(help.status, 0);
    for (const char* command : {"lorvane convert", "lorvane summarize-sheets", "lorvane summarize-books", "lorvane total-books", "lorvane split-sheets",
                                "lorvane split-books", "lorvane extract", "lorvane compare", "lorvane fill"})
        EXPECT_NE(help.output.find(command), std::string::npos) << command;

    Result unknown = runLorvane("splitt-sheets a.xlsx", true);
    EXPECT_NE(unknown.status, 0);
    EXPECT_EQ(unknown.output, "未知的子命令：splitt-sheets\n" + help.output);
}

// The commands are for scripts: none of them may pull in the GUI libraries (the dynamic loader
// reports every library it maps under LD_DEBUG).
TEST(LorvaneCommandLine, CommandsLoadNoGuiLibraryAndTheDesktopStartsWithoutOne) {
    Result loaded = runLorvane("--help", true, "LD_DEBUG=libs");
    ASSERT_EQ(loaded.status, 0);
    ASSERT_NE(loaded.output.find("calling init"), std::string::npos) << "LD_DEBUG gave nothing to check";
    EXPECT_EQ(loaded.output.find("libQt6"), std::string::npos) << loaded.output;

    // Without a command the desktop program takes over the process and keeps running.
    Result desktop = runLorvane("", true, "QT_QPA_PLATFORM=offscreen timeout 3");
    EXPECT_EQ(desktop.status, 124) << desktop.output;
}

// Paths no command can use are refused with a Chinese message that says what is wrong, never
// an abort (an empty name) or a wait for ever (a FIFO is opened blocking), and an output that
// names a folder never becomes a hidden ".xlsx" in it.
TEST(LorvaneCommandLine, UnusablePathsAreRefusedInWords) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("lorvane-paths-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const std::string d = dir.string(), in = d + "/in.csv", fifo = d + "/pipe.xlsx", o = d + "/out/o.xlsx";
    std::ofstream(in) << "键,值\na,1\n";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string table = " --sheet1 in --title-rows1 1 --key1 A --sheet2 in --title-rows2 1 --key2 A";
    struct Case {
        std::string args;
        const char* says;
    };
    const Case cases[] = {
        {"convert '' " + o, "是空的"},
        {"convert " + in + " ''", "是空的"},
        {"summarize-sheets '' --title-rows 1 --output " + o, "是空的"},
        {"summarize-sheets " + in + " --title-rows 1 --output ''", "是空的"},
        {"summarize-books '' --sheet-number 1 --output " + o, "是空的"},
        {"total-books '' --sheet-number 1 --title-rows 1 --column B --output " + o, "是空的"},
        {"split-books '' --sheet in --key A --title-rows 1", "是空的"},
        {"extract " + in + " --sheet in --title-rows 1 --columns A --output ''", "是空的"},
        {"compare " + in + table + " --book2 '' --output " + o, "是空的"},
        {"convert " + fifo + " " + o, "命名管道"},
        {"summarize-sheets " + fifo + " --title-rows 1 --output " + o, "命名管道"},
        {"summarize-books " + fifo + " --sheet-number 1 --output " + o, "命名管道"},
        {"total-books " + fifo + " --sheet-number 1 --title-rows 1 --column B --output " + o, "命名管道"},
        {"split-sheets " + fifo + " --sheet in --key A --title-rows 1 --output " + o, "命名管道"},
        {"extract " + fifo + " --sheet in --title-rows 1 --columns A", "命名管道"},
        {"compare " + in + table + " --book2 " + fifo + " --output " + o, "命名管道"},
        {"convert " + in + " " + d + "/out/", "文件夹"},
        {"summarize-sheets " + in + " --title-rows 1 --output " + d + "/out/", "文件夹"},
        {"fill " + in + table + " --fill-columns B --source-columns B --output " + d + "/out", "文件夹"},
        {"split-sheets " + in + " --sheet in --key A --title-rows 1 --output .", "文件夹"},
        {"convert " + in + " " + d + "/out/" + std::string(300, 'x') + ".xlsx", "文件名太长"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = runLorvane(c.args, true, "timeout 20");
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.status, 124) << "still waiting";
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("terminate"), std::string::npos) << r.output;
    }
    EXPECT_TRUE(fs::is_empty(dir / "out"));
    fs::remove_all(dir);
}

}  // namespace
