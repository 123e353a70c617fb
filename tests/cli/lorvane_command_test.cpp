// The `lorvane` executable's command line, run as a user runs it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// Whether a process of group `group` is still running (a zombie, waiting for whoever adopted it
// to reap it, runs no more).
bool groupRunning(pid_t group) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group && state != 'Z' && state != 'X') return true;
    }
    return false;
}

// A stand-in for LibreOffice, found through LORVANE_SOFFICE: it notes each start (its process
// group) in FAKE_SOFFICE_LOG, waits FAKE_SOFFICE_SLEEP seconds and "converts" every input by
// copying the workbook FAKE_SOFFICE_BOOK into the output folder.
class FakeLibreOffice : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir_ / "tmp");
        std::ofstream(script_) << "#!/bin/sh\n"
                                  "echo $$ >> \"$FAKE_SOFFICE_LOG\"\n"
                                  "[ -n \"$FAKE_SOFFICE_SLEEP\" ] && sleep \"$FAKE_SOFFICE_SLEEP\"\n"
                                  "while [ $# -gt 0 ]; do case \"$1\" in\n"
                                  "  --outdir) out=$2; shift 2;;\n"
                                  "  *) if [ -f \"$1\" ]; then b=$(basename \"$1\"); cp \"$FAKE_SOFFICE_BOOK\" \"$out/${b%.*}.xlsx\"; fi; shift;;\n"
                                  "esac; done\n";
        std::filesystem::permissions(script_, std::filesystem::perms::owner_all);
        std::ofstream(dir_ / "book.csv") << "键,值\n甲,1\n";
        ASSERT_EQ(runLorvane("convert '" + (dir_ / "book.csv").string() + "' '" + book_.string() + "'", true).status, 0);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // What a legacy workbook starts with (a compound file), enough for it to go to LibreOffice.
    void legacyFile(const std::filesystem::path& path) const {
        std::string bytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
        bytes.resize(1024, '\0');
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string environment(int sleepSeconds) const {
        return "LORVANE_SOFFICE='" + script_.string() + "' FAKE_SOFFICE_LOG='" + log_.string() + "' FAKE_SOFFICE_BOOK='" +
               book_.string() + "' FAKE_SOFFICE_SLEEP=" + std::to_string(sleepSeconds) + " TMPDIR='" + (dir_ / "tmp").string() + "'";
    }
    std::vector<pid_t> starts() const {
        std::vector<pid_t> groups;
        std::ifstream in(log_);
        for (pid_t p; in >> p;) groups.push_back(p);
        return groups;
    }

    const std::filesystem::path dir_ = std::filesystem::temp_directory_path() / ("lorvane-fake-soffice-" + std::to_string(::getpid()));
    const std::filesystem::path script_ = dir_ / "soffice", log_ = dir_ / "starts", book_ = dir_ / "book.xlsx";
};

// The legacy files of a folder are converted in one LibreOffice start, not one each.
TEST_F(FakeLibreOffice, AFolderOfLegacyWorkbooksStartsLibreOfficeOnce) {
    std::filesystem::create_directories(dir_ / "in");
    for (const char* name : {"a.xls", "b.xls", "c.xls"}) legacyFile(dir_ / "in" / name);
    const std::string out = (dir_ / "汇总.xlsx").string();
    Result summary = runLorvane("summarize-books '" + (dir_ / "in").string() + "' --sheet-number 1 --title-rows 1 --output '" + out + "'",
                                true, environment(0));
    EXPECT_EQ(summary.status, 0) << summary.output;
    EXPECT_EQ(starts().size(), 1u);
    std::filesystem::remove(log_);
    Result totals = runLorvane("total-books '" + (dir_ / "in").string() + "' --sheet-number 1 --title-rows 1 --column B --output '" +
                                   out + "'",
                               true, environment(0));
    EXPECT_EQ(totals.status, 0) << totals.output;
    EXPECT_LE(starts().size(), 2u);  // the chosen (first) workbook is read once before the run, to measure it
}

// Ctrl+C during a conversion ends LibreOffice and the program and removes the private folders,
// whether pressed once (stop at the next safe point, status 130) or twice (at once).
TEST_F(FakeLibreOffice, CtrlCDuringAConversionLeavesNoProcessAndNoFolder) {
    legacyFile(dir_ / "a.xls");
    for (int presses : {1, 2}) {
        SCOPED_TRACE(presses);
        std::filesystem::remove(log_);
        const std::string command = "exec env " + environment(30) + " '" + LORVANE_EXECUTABLE + "' convert '" + (dir_ / "a.xls").string() +
                                    "' '" + (dir_ / "out.xlsx").string() + "' 2>'" + (dir_ / "err").string() + "'";
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto started = std::chrono::steady_clock::now();
        while (starts().empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(starts().size(), 1u) << "LibreOffice was not started";
        for (int i = 0; i < presses; ++i) ::kill(pid, SIGINT);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool ended = std::chrono::steady_clock::now() < deadline;
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        std::ifstream errFile(dir_ / "err");
        std::stringstream err;
        err << errFile.rdbuf();
        EXPECT_TRUE(ended) << "the program went on after Ctrl+C";
        if (presses == 1) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << err.str();
            EXPECT_NE(err.str().find("已取消"), std::string::npos) << err.str();
        } else {
            EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 130) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGINT));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(groupRunning(starts().front())) << "LibreOffice's processes were left running";
        ::kill(-starts().front(), SIGKILL);
        EXPECT_TRUE(std::filesystem::is_empty(dir_ / "tmp")) << "a temporary folder was left behind";
        EXPECT_FALSE(std::filesystem::exists(dir_ / "out.xlsx"));
        std::filesystem::remove_all(dir_ / "tmp");
        std::filesystem::create_directories(dir_ / "tmp");
    }
}

}  // namespace
