// The headless `convert` command: exit status and messages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/ConvertCommand.h"
#include "support/CommandCapture.h"
#include "support/Corpus.h"
#include "spreadsheet/WorkbookFile.h"

namespace fs = std::filesystem;

namespace {

// The corpus root, resolved once when the program starts.
const fs::path kCorpus = lorvane::testing::corpusDir();

// Puts "convert" in front as argv[0], points argv into the strings of args, which outlive the
// call, and returns the exit status with everything written to stderr copied into err.
int convert(std::vector<std::string> args, std::string& err) {
    args.insert(args.begin(), "convert");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    ::testing::internal::CaptureStderr();
    int status = lorvane::cli::runConvertCommand(static_cast<int>(argv.size()), argv.data());
    err = ::testing::internal::GetCapturedStderr();
    return status;
}

TEST(ConvertCommand, ConvertsAndReportsFailuresInChinese) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    // The process id in the name keeps concurrent runs from sharing the folder.
    fs::path dir = fs::temp_directory_path() / ("lorvane-convert-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string err;
    std::string out = (dir / "out.xlsx").string();
    EXPECT_EQ(convert({(kCorpus / "xlsx/xlsxwriter_merge_cells01.xlsx").string(), out}, err), 0) << err;
    EXPECT_EQ(lorvane::sheet::readWorkbookFile(out)->sheets[0]->merges.size(), 4u);

    EXPECT_NE(convert({(kCorpus / "bad/poi_poc-xmlbomb.xlsx").string(), (dir / "bomb.xlsx").string()}, err), 0);
    EXPECT_NE(err.find("poi_poc-xmlbomb.xlsx"), std::string::npos) << err;
    // A failed conversion must leave no output file behind.
    EXPECT_FALSE(fs::exists(dir / "bomb.xlsx"));

    EXPECT_NE(convert({(dir / "missing.xlsx").string(), out}, err), 0);
    EXPECT_NE(err.find("找不到文件"), std::string::npos) << err;
    EXPECT_NE(convert({(kCorpus / "xlsx/xlsxwriter_simple01.xlsx").string(), (dir / "no/dir/x.xlsx").string()}, err), 0);
    EXPECT_NE(err.find("不存在"), std::string::npos) << err;
    // The source is never the output, by whatever path it is named.
    const std::string source = (dir / "source.xlsx").string();
    fs::copy_file(kCorpus / "xlsx/xlsxwriter_simple01.xlsx", source);
    fs::create_symlink(source, dir / "link.xlsx");
    const std::string before = lorvane::testing::fileBytes(source);
    // Three spellings of the same file: the plain path, a symlink to it, and a path with a "."
    // component; each must be refused with status 1.
    for (const fs::path& same : {fs::path(source), dir / "link.xlsx", dir / "." / "source.xlsx"}) {
        EXPECT_EQ(convert({source, same.string()}, err), 1) << same;
        EXPECT_NE(err.find("不能是输入文件"), std::string::npos) << err;
    }
    // The source must also be byte for byte unchanged after the refused attempts.
    EXPECT_EQ(lorvane::testing::fileBytes(source), before);
    // A wrong argument count gives status 2 and a usage message.
    EXPECT_EQ(convert({"only-one-argument"}, err), 2);
    EXPECT_NE(err.find("用法"), std::string::npos);
    fs::remove_all(dir);
}

}  // namespace
