// Notes added through the object model, judged by readers outside the engine: openpyxl reads
// every comment a file had and every note added, and LibreOffice takes the notes over when it
// converts the file. Skips without the corpus, openpyxl or LibreOffice.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "automation/Application.h"
#include "automation/CreateObject.h"
#include "spreadsheet/LegacyXls.h"
#include "support/Corpus.h"

namespace fs = std::filesystem;
using namespace lorvane;

namespace {

// One line per comment: file sheet cell text (line breaks as "|").
constexpr const char* kCommentsScript = R"(import sys, warnings, openpyxl
warnings.simplefilter('ignore')
for ws in openpyxl.load_workbook(sys.argv[1]).worksheets:
    for c in list(ws._cells.values()):  # the cells read, not the whole grid up to XFD1048576
        if c.comment is not None:
            print(ws.title, c.coordinate, c.comment.text.replace('\n', '|'))
)";

std::set<std::string> commentLines(const std::string& path) {
    std::istringstream in(lorvane::testing::runPython(kCommentsScript, {path}));
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.insert(line);
    return lines;
}

struct NoteCase {
    const char* name;
    const char* file;  // in the corpus; nullptr: a new workbook
    // Edits the opened workbook; returns the lines the saved file must show beyond (or instead of) those read.
    std::function<void(Workbook&)> edit;
    std::vector<std::string> added;    // lines that must be there after saving
    std::vector<std::string> replaced; // lines read from the file that must be gone
    bool libreOffice = true;           // LibreOffice takes minutes over a cell at XFD1048576
};

class NotesInterop : public ::testing::Test {
protected:
    void SetUp() override {
        LORVANE_SKIP_WITHOUT_CORPUS();
        LORVANE_SKIP_WITHOUT_OPENPYXL();
        app->SetDisplayAlerts(false);
    }
    std::shared_ptr<Application> app = CreateObjectAs<Application>("Excel.Application");
    sheet::TempFolder dir;
    std::string path(const std::string& name) const { return (fs::path(dir.path()) / name).string(); }
};

TEST_F(NotesInterop, AddedNotesAndTheFilesCommentsReadBackOutsideTheEngine) {
    const std::vector<NoteCase> cases = {
        {"fresh", nullptr,
         [](Workbook& b) {
             Worksheet& s = *b.Worksheets().Item(1);
             s.GetRange("C5").AddComment("表格二的值：<12 & 13>\n第二行");
             s.GetRange("A1").AddComment("");
             s.GetRange("A1").AddComment("替换");
             EXPECT_EQ(s.GetRange("A1").CommentText(), "替换");
             EXPECT_EQ(s.GetRange("B1").CommentText(), std::nullopt);
         },
         {"Sheet1 C5 表格二的值：<12 & 13>|第二行", "Sheet1 A1 替换"}, {}},
        {"corner", nullptr, [](Workbook& b) { b.Worksheets().Item(1)->Cells(kMaxRows, kMaxColumns).AddComment("角落"); },
         {"Sheet1 XFD1048576 角落"}, {}, false},
        // Excel's own comments part and note drawing: one comment replaced, one note added.
        {"excel", "tealeg_v3.xlsx",
         [](Workbook& b) {
             Worksheet& s = *b.Worksheets().Item("规则");
             EXPECT_EQ(s.GetRange("F9").CommentText(), "\n");
             s.GetRange("F9").AddComment("新的F9");
             s.GetRange("B2").AddComment("新的B2");
         },
         {"规则 F9 新的F9", "规则 B2 新的B2"}, {"规则 F9 |"}},
        // Threaded comments stay; a sheet without comments gets parts no other part has the name of.
        {"threaded", "poi_right-to-left.xlsx",
         [](Workbook& b) { b.Worksheets().Item(1)->GetRange("B5").AddComment("加在有讨论的表上"); },
         {"English B5 加在有讨论的表上"}, {}},
        {"crowded", "xlsxwriter_comment05.xlsx",
         [](Workbook& b) {
             b.Worksheets().Item("Sheet2")->GetRange("D4").AddComment("新部件");
             b.Worksheets().Item("Sheet1")->GetRange("A1").AddComment("第一条换了");
         },
         {"Sheet2 D4 新部件", "Sheet1 A1 第一条换了"}, {"Sheet1 A1 Some text"}},
        // A note on a copy of a sheet with comments, then a row inserted above both.
        {"copied", "excelize_Book1.xlsx",
         [](Workbook& b) {
             Worksheet* source = b.Worksheets().Item("Sheet1");
             Worksheet* copy = source->CopyAfter(source);
             copy->SetName("副本");
             copy->GetRange("A5").AddComment("副本的批注");
             copy->Rows(1).Insert();
             EXPECT_EQ(copy->GetRange("A6").CommentText(), "副本的批注");
         },
         {"副本 A6 副本的批注", "副本 A23 Hyperlink test|"}, {}},
    };
    std::vector<std::string> saved, toConvert;
    std::vector<const NoteCase*> converting;
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = c.file ? (lorvane::testing::corpusDir() / "xlsx" / c.file).string() : std::string();
        std::set<std::string> expected = c.file ? commentLines(source) : std::set<std::string>();
        if (c.file) ASSERT_FALSE(expected.empty());
        for (const std::string& gone : c.replaced) ASSERT_EQ(expected.erase(gone), 1u) << gone;
        expected.insert(c.added.begin(), c.added.end());
        Workbook* book = c.file ? app->Workbooks().Open(source) : app->Workbooks().Add();
        c.edit(*book);
        saved.push_back(path(std::string(c.name) + ".xlsx"));
        book->SaveCopyAs(saved.back());
        if (c.libreOffice) {
            toConvert.push_back(saved.back());
            converting.push_back(&c);
        }
        book->Close(false);
        std::set<std::string> read = commentLines(saved.back());
        for (const std::string& line : expected) EXPECT_TRUE(read.count(line)) << "missing: " << line;
        if (!c.file) {
            EXPECT_EQ(read, expected);
        }
    }
    if (lorvane::testing::kSanitizedBuild) return;
    if (sheet::findLibreOffice().empty()) GTEST_SKIP() << "LibreOffice is not installed";
    // LibreOffice converts every file and keeps the notes: its own xlsx shows them to openpyxl.
    auto converted = sheet::convertWithLibreOffice(toConvert, path("lo"), "xlsx");
    ASSERT_EQ(converted.size(), toConvert.size());
    for (std::size_t i = 0; i < converted.size(); ++i) {
        SCOPED_TRACE(converting[i]->name);
        ASSERT_FALSE(converted[i].empty()) << toConvert[i] << " did not convert";
        std::set<std::string> read = commentLines(converted[i]);
        for (const std::string& line : converting[i]->added) EXPECT_TRUE(read.count(line)) << "LibreOffice lost: " << line;
    }
}

}  // namespace
