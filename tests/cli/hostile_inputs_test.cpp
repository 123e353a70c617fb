// Every command over hostile inputs: the broken workbooks of the corpus and generated ones
// (special files, empty and impossible paths, malformed parts, absurd options), each run as a
// process under a time and memory limit. A run ends in a clean refusal (non-zero status, a
// Chinese message of readable size, no signal) or in a result that reads back as a valid
// workbook; its sources never change and nothing hidden is left beside them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "automation/SheetNames.h"
#include "base/Utf8.h"
#include "spreadsheet/WorkbookFile.h"
#include "support/CommandCapture.h"
#include "support/Corpus.h"
#include "support/MemoryLimit.h"

namespace fs = std::filesystem;
using lorvane::testing::fileBytes;

namespace {

// A hang, not a slow run: a folder of 19 legacy files goes through one LibreOffice start, which
// took over 30 s on a loaded two-core machine.
constexpr int kSecondsPerRun = 90;
constexpr std::size_t kMemoryPerRun = std::size_t{3} << 30;  // the shared-strings bomb once took 15.5 GB
constexpr std::size_t kLongestMessage = 16 * 1024;

struct Ended {
    bool timedOut = false;
    int status = -1;  // exit status, when it exited
    int signal = 0;   // the signal that ended it, when one did
    std::string err;
};

// Runs the program with `args` in a process group of its own (LibreOffice goes with it), its
// address space limited (under AddressSanitizer, which reserves terabytes of shadow, its own
// resident-size limit instead), killed after `seconds`.
Ended runLimited(const std::vector<std::string>& args, const fs::path& errFile, std::size_t memory = kMemoryPerRun,
                 int seconds = kSecondsPerRun) {
    std::vector<std::string> all{LORVANE_EXECUTABLE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::string asan = std::string(std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "") +
                       ":hard_rss_limit_mb=" + std::to_string(memory >> 20);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        if (lorvane::testing::kAddressSpaceLimitWorks) {
            rlimit rl{memory, memory};
            ::setrlimit(RLIMIT_AS, &rl);
        }
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        const int in = ::open("/dev/null", O_RDONLY), out = ::open("/dev/null", O_WRONLY);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Ended e;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            e.timedOut = true;
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(-pid, SIGKILL);  // anything it left running
    if (WIFEXITED(status)) e.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) e.signal = WTERMSIG(status);
    e.err = fileBytes(errFile.string());
    return e;
}

bool hasChinese(const std::string& text) {
    for (std::size_t i = 0; i < text.size();)
        if (char32_t c = lorvane::nextCodePoint(text, i); c >= 0x4E00 && c <= 0x9FFF) return true;
    return false;
}

// Whether `path` reads back as a workbook whose sheet names any program accepts; in a child
// process under a memory limit, so that a broken result cannot take the test along.
bool readsBackValid(const fs::path& path) {
    return lorvane::testing::runUnderMemoryLimit(kMemoryPerRun, [&] {
               auto book = lorvane::sheet::readWorkbookFile(path.string());
               for (const auto& sheet : book->sheets)
                   if (!lorvane::isValidUtf8(sheet->name) || !lorvane::sheetNameProblem(sheet->name).empty()) return 1;
               return book->sheets.empty() ? 1 : 0;
           }) == 0;
}

// A minimal package around one sheet, with parts replaced by the test.
void writePackage(const fs::path& path, std::map<std::string, std::string> parts) {
    std::map<std::string, std::string> all = {
        {"[Content_Types].xml",
         R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/></Types>)"},
        {"_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>)"},
        {"xl/workbook.xml",
         R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {"xl/sharedStrings.xml",
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>键</t></si><si><t>甲</t></si><si><t>乙</t></si></sst>)"},
        {"xl/worksheets/sheet1.xml",
         R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2"><v>5</v></c></row><row r="3"><c r="A3" t="s"><v>2</v></c><c r="B3"><v>7</v></c></row></sheetData></worksheet>)"},
    };
    for (auto& [name, bytes] : parts) all[name] = std::move(bytes);
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    ASSERT_TRUE(z);
    for (const auto& [name, bytes] : all)
        zip_file_add(z, name.c_str(), zip_source_buffer(z, bytes.data(), bytes.size(), 0), ZIP_FL_ENC_UTF_8);
    ASSERT_EQ(zip_close(z), 0);
}

std::string sheetRows(const std::string& rows) {
    return R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" + rows +
           "</sheetData></worksheet>";
}

// How one input is given to the commands, and whether only a refusal is right for it.
struct Input {
    std::string path;
    std::string sheet = "Sheet1";
    bool mustRefuse = false;  // a result from it would be wrong
};

class HostileInputs : public ::testing::Test {
protected:
    fs::path in() const { return scratch_.dir() / "in"; }
    fs::path out() const { return scratch_.dir() / "out"; }
    void SetUp() override {
        fs::create_directories(in());
        fs::create_directories(out());
    }

    // The bytes of every regular file under in(), to show afterwards that no run wrote one.
    std::map<std::string, std::string> sources() const {
        std::map<std::string, std::string> bytes;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(in(), ec))
            if (e.is_regular_file(ec) && !e.is_symlink(ec)) bytes[e.path().filename().string()] = fileBytes(e.path().string());
        return bytes;
    }

    // Runs `args` and checks how it ended; `results` are the files a success writes (a folder:
    // every workbook in it). Leaves out() and any split folder empty again.
    void check(const std::vector<std::string>& args, bool mustRefuse, const std::vector<fs::path>& results) {
        std::string shown;
        for (const auto& a : args) shown += (a.size() > 60 ? a.substr(0, 60) + "…" : a) + " ";
        SCOPED_TRACE(shown);
        const auto before = sources();
        const Ended e = runLimited(args, scratch_.dir() / "stderr");
        ++runs_;
        EXPECT_FALSE(e.timedOut) << "did not end within " << kSecondsPerRun << " s";
        if (!e.timedOut) EXPECT_EQ(e.signal, 0) << "ended by a signal: " << e.err.substr(0, 2000);
        EXPECT_LE(e.err.size(), kLongestMessage) << "message of " << e.err.size() << " bytes";
        EXPECT_EQ(e.err.find("Sanitizer"), std::string::npos) << e.err.substr(0, 4000);
        EXPECT_EQ(e.err.find("runtime error"), std::string::npos) << e.err.substr(0, 4000);
        if (e.status == 0) {
            EXPECT_FALSE(mustRefuse) << "accepted: " << e.err.substr(0, 2000);
            for (const fs::path& r : results) {
                std::vector<fs::path> files;
                std::error_code ec;
                if (fs::is_directory(r, ec))
                    for (const auto& f : fs::directory_iterator(r, ec)) files.push_back(f.path());
                else
                    files.push_back(r);
                for (const fs::path& f : files) EXPECT_TRUE(readsBackValid(f)) << f << " is no valid workbook";
            }
        } else if (e.status > 0) {
            EXPECT_TRUE(hasChinese(e.err)) << "refusal without a Chinese message: " << e.err.substr(0, 2000);
        }
        EXPECT_TRUE(before == sources()) << "a source file changed";
        std::error_code ec;
        for (const fs::path& folder : {in(), out()})
            for (const auto& f : fs::directory_iterator(folder, ec))
                EXPECT_NE(f.path().filename().string().front(), '.') << "left behind: " << f.path();
        fs::remove_all(out(), ec);
        fs::create_directories(out(), ec);
        fs::remove_all(in() / "分表", ec);
    }

    // Every command that takes one workbook, over `input`.
    void everyFileCommand(const Input& input) {
        const std::string p = input.path, s = input.sheet, o = (out() / "result.xlsx").string();
        const fs::path split = fs::path(p).parent_path() / "分表";
        const std::vector<std::pair<std::vector<std::string>, std::vector<fs::path>>> commands = {
            {{"convert", p, o}, {o}},
            {{"summarize-sheets", p, "--title-rows", "1", "--output", o}, {o}},
            {{"split-sheets", p, "--sheet", s, "--key", "A", "--title-rows", "1", "--output", o}, {o}},
            {{"split-books", p, "--sheet", s, "--key", "A", "--title-rows", "1"}, {split}},
            {{"extract", p, "--sheet", s, "--title-rows", "1", "--columns", "A,B", "--output", o}, {o}},
            {{"compare", p, "--sheet1", s, "--title-rows1", "1", "--key1", "A", "--sheet2", s, "--title-rows2", "1", "--key2",
              "A", "--mode", "both", "--output", o},
             {o}},
            {{"fill", p, "--sheet1", s, "--title-rows1", "1", "--key1", "A", "--fill-columns", "B", "--sheet2", s,
              "--title-rows2", "1", "--key2", "A", "--source-columns", "B", "--output", o},
             {o}},
        };
        for (const auto& [args, results] : commands) check(args, input.mustRefuse, results);
    }

    // Both folder commands over `folder`.
    void everyFolderCommand(const std::string& folder, bool mustRefuse) {
        const std::string o = (out() / "result.xlsx").string();
        check({"summarize-books", folder, "--sheet-number", "1", "--title-rows", "1", "--output", o}, mustRefuse, {o});
        check({"total-books", folder, "--sheet-number", "1", "--title-rows", "1", "--columns", "B:B", "--output", o},
              mustRefuse, {o});
    }

    static bool isLegacy(const fs::path& p) {
        std::ifstream f(p, std::ios::binary);
        char head[4] = {};
        f.read(head, 4);
        return !(head[0] == 'P' && head[1] == 'K');  // not a zip: LibreOffice's to read
    }

    // A folder of its own (parameterised tests' names hold a slash, no folder name).
    struct Scratch {
        Scratch() {
            static int made = 0;
            path = fs::temp_directory_path() / ("lorvane-hostile-" + std::to_string(::getpid()) + "-" + std::to_string(++made));
            fs::create_directories(path);
        }
        ~Scratch() {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
        const fs::path& dir() const { return path; }
        fs::path path;
    } scratch_;
    int runs_ = 0;
};

// The broken workbooks others collected. Legacy files each cost a LibreOffice start, so they go
// through convert alone, and through the folder commands all together (one start).
TEST_F(HostileInputs, BrokenWorkbooksOfTheCorpus) {
    if (!lorvane::testing::corpusPresent()) GTEST_SKIP() << "no corpus at " << lorvane::testing::corpusDir();
    for (const fs::path& f : lorvane::testing::corpusFilesIn("bad")) {
        const fs::path copy = in() / f.filename();
        fs::copy_file(f, copy);
        fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write);
    }
    std::vector<fs::path> legacy;
    for (const auto& e : fs::directory_iterator(in())) {
        const fs::path p = e.path();
        if (isLegacy(p)) {
            if (!lorvane::testing::kSanitizedBuild || legacy.empty())
                check({"convert", p.string(), (out() / "result.xlsx").string()}, false, {out() / "result.xlsx"});
            legacy.push_back(p);
            continue;
        }
        // The first sheet's name, so that the commands get past the name check to the data.
        Input input{p.string()};
        try {
            auto book = lorvane::sheet::readWorkbookFile(p.string(), lorvane::sheet::SheetParsing::OnFirstUse);
            if (!book->sheets.empty()) input.sheet = book->sheets.front()->name;
        } catch (const std::exception&) {
        }
        everyFileCommand(input);
    }
    // The sanitizer cannot look into LibreOffice: converting the legacy files again for the folder
    // commands would only lengthen the sanitized run.
    if (lorvane::testing::kSanitizedBuild)
        for (const fs::path& p : legacy) fs::remove(p);
    everyFolderCommand(in().string(), false);
    std::cout << runs_ << " runs\n";
}

// Inputs made to break the commands' reading: what is no regular file, paths that cannot be
// one, packages whose parts lie, names that cannot name a sheet. Each goes through every
// command, and alone in its folder through the folder commands.
class GeneratedInput : public HostileInputs, public ::testing::WithParamInterface<std::string> {
protected:
    Input make(const std::string& kind) {
        auto package = [&](const std::string& name, std::map<std::string, std::string> parts) {
            writePackage(in() / name, std::move(parts));
            return Input{(in() / name).string(), "Sheet1", true};
        };
        auto sstIndex = [&](const std::string& index) {
            return package("sst-" + index + ".xlsx",
                           {{"xl/worksheets/sheet1.xml", sheetRows(R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" t="s"><v>)" +
                                                                   index + "</v></c></row>")}});
        };
        auto csv = [&](const std::string& stem) {
            std::ofstream(in() / (stem + ".csv")) << "键,值\n甲,1\n";
            return Input{(in() / (stem + ".csv")).string(), stem};
        };
        if (kind == "Fifo") {
            EXPECT_EQ(::mkfifo((in() / "管道.xlsx").c_str(), 0600), 0);
            return {(in() / "管道.xlsx").string(), "Sheet1", true};
        }
        if (kind == "Folder") {
            fs::create_directory(in() / "文件夹.xlsx");
            return {(in() / "文件夹.xlsx").string(), "Sheet1", true};
        }
        if (kind == "ZeroBytes") {
            std::ofstream(in() / "空.xlsx").flush();
            return {(in() / "空.xlsx").string(), "Sheet1", true};
        }
        if (kind == "SymlinkLoop") {
            fs::create_symlink(in() / "loop.xlsx", in() / "loop.xlsx");
            return {(in() / "loop.xlsx").string(), "Sheet1", true};
        }
        if (kind == "EmptyPath") return {"", "Sheet1", true};
        if (kind == "MissingFile") return {(in() / "没有这个文件.xlsx").string(), "Sheet1", true};
        if (kind == "NameTooLong") return {(in() / std::string(300, 'x')).string() + ".xlsx", "Sheet1", true};
        if (kind == "Device") return {"/dev/null", "Sheet1", true};
        if (kind == "RowZero")
            return package("row0.xlsx", {{"xl/worksheets/sheet1.xml", sheetRows(R"(<row r="0"><c r="A0" t="s"><v>1</v></c></row><row r="1"><c r="A1" t="s"><v>0</v></c></row>)")}});
        if (kind == "SharedStringIndexWithExponent") return sstIndex("2e9");
        if (kind == "SharedStringIndexWithFraction") return sstIndex("1.9");
        if (kind == "SharedStringIndexWithLetters") return sstIndex("2abc");
        if (kind == "SheetRelationshipToTheWorkbook")
            return package("self.xlsx", {{"xl/_rels/workbook.xml.rels",
                                          R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="workbook.xml"/></Relationships>)"}});
        if (kind == "SharedStringsBomb") {
            // One string of a megabyte in every cell of a 20,000-cell sheet.
            std::string cells;
            for (int r = 1; r <= 5000; ++r) {
                cells += "<row r=\"" + std::to_string(r) + "\">";
                for (const char* c : {"A", "B", "C", "D"}) cells += "<c r=\"" + std::string(c) + std::to_string(r) + "\" t=\"s\"><v>0</v></c>";
                cells += "</row>";
            }
            Input bomb = package("bomb.xlsx", {{"xl/sharedStrings.xml", R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
                                                                          std::string(1 << 20, 'x') + "</t></si></sst>"},
                                               {"xl/worksheets/sheet1.xml", sheetRows(cells)}});
            bomb.mustRefuse = false;
            return bomb;
        }
        if (kind == "CsvNameInGbk") return csv("\xb2\xe2\xca\xd4");
        if (kind == "CsvNameWithControlCharacter") return csv("a\x01" "b");
        ADD_FAILURE() << "unknown kind " << kind;
        return {};
    }
};

TEST_P(GeneratedInput, EndsCleanInEveryCommand) {
    const Input input = make(GetParam());
    everyFileCommand(input);
    everyFolderCommand(in().string(), false);
}

INSTANTIATE_TEST_SUITE_P(Reading, GeneratedInput,
                         ::testing::Values("Fifo", "Folder", "ZeroBytes", "SymlinkLoop", "EmptyPath", "MissingFile", "NameTooLong",
                                           "Device", "RowZero", "SharedStringIndexWithExponent", "SharedStringIndexWithFraction",
                                           "SharedStringIndexWithLetters", "SheetRelationshipToTheWorkbook", "SharedStringsBomb",
                                           "CsvNameInGbk", "CsvNameWithControlCharacter"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

TEST_F(HostileInputs, FoldersThatAreNotThereAreRefused) {
    writePackage(in() / "表.xlsx", {});  // the folder above has a workbook to take by mistake
    everyFolderCommand((in() / "没有这个文件夹").string(), true);
    everyFolderCommand("", true);
}

// A shared string of a megabyte in two thousand cells: every run keeps it shared as the file
// does, instead of a copy a cell (two gigabytes).
TEST_F(HostileInputs, LongSharedTextsStaySharedInEveryRun) {
    std::string cells;
    for (int r = 1; r <= 1000; ++r)
        cells += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>0</v></c><c r=\"B" +
                 std::to_string(r) + "\" t=\"s\"><v>0</v></c></row>";
    const std::string bomb = (in() / "bomb.xlsx").string(), o = (out() / "result.xlsx").string();
    writePackage(bomb, {{"xl/sharedStrings.xml", R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>)" +
                                                     std::string(1 << 20, 'x') + "</t></si></sst>"},
                        {"xl/worksheets/sheet1.xml", sheetRows(cells)}});
    const std::vector<std::vector<std::string>> commands = {
        {"summarize-sheets", bomb, "--title-rows", "1", "--output", o},
        {"extract", bomb, "--sheet", "Sheet1", "--title-rows", "1", "--columns", "A,B", "--output", o},
        {"compare", bomb, "--sheet1", "Sheet1", "--title-rows1", "1", "--key1", "A", "--sheet2", "Sheet1", "--title-rows2", "1", "--key2",
         "A", "--mode", "both", "--output", o},
        {"fill", bomb, "--sheet1", "Sheet1", "--title-rows1", "1", "--key1", "A", "--fill-columns", "B", "--sheet2", "Sheet1",
         "--title-rows2", "1", "--key2", "A", "--source-columns", "B", "--output", o},
        {"summarize-books", in().string(), "--sheet-number", "1", "--title-rows", "1", "--output", o},
    };
    for (const auto& args : commands) {
        const Ended e = runLimited(args, scratch_.dir() / "stderr", std::size_t{1} << 30);
        EXPECT_EQ(e.status, 0) << args[0] << ": " << e.err;
        fs::remove(o);
    }
}

// Options no one means: out of range, malformed, empty, two million characters long, and
// outputs that name the source or nothing.
TEST_F(HostileInputs, AbsurdOptions) {
    const std::string book = (in() / "表.xlsx").string(), o = (out() / "result.xlsx").string();
    writePackage(book, {});
    const std::string huge(100'000, 'K');  // near the most one argument may hold (128 KB)
    const std::vector<std::string> numbers = {"-1", "99999999999999999999", "1e3", "abc", "", "1048577", huge};
    const std::vector<std::string> columns = {"XFE", "16385", "0", "", "A,,B", "ZZZZ", "B:A", huge};
    std::vector<std::vector<std::string>> runs;
    for (const std::string& n : numbers) {
        runs.push_back({"summarize-sheets", book, "--title-rows", n, "--output", o});
        runs.push_back({"summarize-sheets", book, "--title-rows", "1", "--footer-rows", n, "--max-columns", n, "--output", o});
        runs.push_back({"split-sheets", book, "--sheet", "Sheet1", "--key", "A", "--title-rows", "1", "--max-rows", n, "--output", o});
        runs.push_back({"summarize-books", in().string(), "--sheet-number", n, "--output", o});
        runs.push_back({"total-books", in().string(), "--sheet-number", "1", "--title-rows", "1", "--column", "B", "--max-rows", n, "--output", o});
    }
    for (const std::string& c : columns) {
        runs.push_back({"split-sheets", book, "--sheet", "Sheet1", "--key", c, "--title-rows", "1", "--output", o});
        runs.push_back({"extract", book, "--sheet", "Sheet1", "--title-rows", "1", "--columns", c, "--output", o});
        runs.push_back({"fill", book, "--sheet1", "Sheet1", "--title-rows1", "1", "--key1", c, "--fill-columns", c, "--sheet2", "Sheet1",
                        "--title-rows2", "1", "--key2", "A", "--source-columns", c, "--output", o});
        runs.push_back({"total-books", in().string(), "--sheet-number", "1", "--title-rows", "1", "--cells", c, "--output", o});
    }
    for (const std::string& name : {std::string(), huge, std::string("Sheet1\n")})
        runs.push_back({"extract", book, "--sheet", name, "--title-rows", "1", "--columns", "A", "--output", o});
    runs.push_back({"compare", book, "--sheet1", "Sheet1", "--title-rows1", "1", "--key1", "A", "--sheet2", "Sheet1", "--title-rows2", "1",
                    "--key2", "A", "--mode", huge, "--output", o});
    runs.push_back({"extract", book, "--sheet", "Sheet1", "--title-rows", "1", "--columns", "A", "--method", huge, "--output", o});
    runs.push_back({"convert", book, (out() / "x.xlsx").string(), huge});
    for (const auto& args : runs) check(args, false, {o});
}

// An output that names the source or nothing is refused; one that names a folder leaves no
// hidden file; the source stays as it was.
TEST_F(HostileInputs, OutputsThatNameTheSourceOrNothing) {
    const std::string book = (in() / "表.xlsx").string();
    writePackage(book, {});
    check({"convert", book, book}, true, {});
    check({"convert", book, ""}, true, {});
    check({"summarize-sheets", book, "--title-rows", "1", "--output", ""}, true, {});
    check({"extract", book, "--sheet", "Sheet1", "--title-rows", "1", "--columns", "A", "--output", out().string() + "/"}, false,
          {out()});
    check({"split-sheets", book, "--sheet", "Sheet1", "--key", "A", "--title-rows", "1", "--output", book}, true, {});
    check({"summarize-sheets", book, "--title-rows", "1", "--output", (out() / "没有/r.xlsx").string()}, true, {});
}

}  // namespace
