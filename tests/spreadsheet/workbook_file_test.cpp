// Reading and writing workbook files: what goes through the model, what is kept beside it,
// safe saving and hostile input.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "BookCompare.h"
#include "spreadsheet/EngineError.h"
#include "automation/Variant.h"
#include "spreadsheet/LegacyXls.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/SafeSave.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/ZipArchive.h"
#include "support/Corpus.h"
#include "support/MemoryLimit.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace lorvane;
using namespace lorvane::sheet;

namespace {

// Tests that read corpus files call LORVANE_SKIP_WITHOUT_CORPUS first, so they are skipped where
// this folder is absent.
const fs::path kCorpus = lorvane::testing::corpusDir();

// The parts around one sheet that a minimal package needs.
const std::string kContentTypes = "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
// The root relationship points at xl/workbook.xml, and the workbook relationship rId1 at its one
// sheet, matching r:id in kWorkbook; the content types part declares nothing, yet packages built
// from these parts read, as the ok.xlsx case shows.
const std::string kRootRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
const std::string kWorkbookRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
const std::string kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

class WorkbookFileTest : public ::testing::Test {
protected:
    // Tests set a save failure hook; clearing it here keeps a test that stops early from leaving
    // it set for the next one.
    void TearDown() override { setSaveFailureHook({}); }
    std::string path(const std::string& name) const { return scratch_.path(name); }
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    static void spit(const std::string& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    }
    // A zip holding the given entries, written with libzip at its strongest compression.
    static void makeZip(const std::string& p, const std::vector<std::pair<std::string, std::string>>& entries) {
        int err = 0;
        // ZIP_TRUNCATE replaces a file of the same name written by an earlier call.
        zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_TRUE(z);
        for (const auto& [name, data] : entries) {
            // With freep 0 libzip does not take the buffer and reads it at zip_close, which runs
            // while entries, and so each data string, still exist.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
            // zip_file_add returns the new entry's index, which picks the entry whose compression
            // is set.
            zip_set_file_compression(z, static_cast<zip_uint64_t>(i), ZIP_CM_DEFLATE, 9);
        }
        ASSERT_EQ(zip_close(z), 0);
    }
    static std::string entry(const std::string& zipPath, const std::string& name) {
        ZipReader z(zipPath, "test");
        return z.read(name);
    }
    // Returns the failure kind of a refused read, or nullopt when the file reads; every refusal
    // must also name the file in its description, checked here for all callers.
    static std::optional<Failure> failureOf(const std::string& p) {
        try {
            readWorkbookFile(p);
        } catch (const EngineError& e) {
            EXPECT_NE(e.description().find(fs::path(p).filename().string()), std::string::npos) << e.description();
            return e.failure();
        }
        return std::nullopt;
    }

    lorvane::testing::ScratchDir scratch_{"lorvane-file-test"};
};

// A small book touching much of what the writer must carry: escaped text, a rich style, a merge,
// numbers, dates, booleans, an error, a formula with its cached result, awkward text, a tall row,
// a wide column, an active cell, a hidden empty sheet and a defined name.
std::unique_ptr<BookData> sampleBook() {
    auto book = std::make_unique<BookData>();
    auto sheet = std::make_unique<SheetData>();
    sheet->name = "数据";
    Cell& title = sheet->touch(1, 1);
    title.kind = CellKind::Text;
    // The text holds & and <, which must be escaped in XML and come back as the same characters.
    title.text = book->strings.intern("标题 & <说明>");
    CellFormat bold;
    bold.font.bold = true;
    bold.fill.pattern = "solid";
    bold.fill.fg = {Color::Kind::Rgb, 0xFFFFFF00, 0};
    bold.border.bottom.style = "thin";
    bold.alignment.horizontal = "center";
    title.style = book->styles.intern(bold);
    // Merges are row, column, row, column, so this spans A1:C1 under the title.
    sheet->merges.push_back({1, 1, 1, 3});
    CellFormat date;
    date.numberFormat = "yyyy-mm-dd";
    std::uint32_t dateStyle = book->styles.intern(date);
    // For r from 2 to 5: A holds r times 1.25 (2.5 to 6.25), B the serial 45000 + r with a date
    // format, C a boolean alternating 0, 1, 0, 1.
    for (int r = 2; r <= 5; ++r) {
        Cell& n = sheet->touch(r, 1);
        n.kind = CellKind::Number;
        n.number = r * 1.25;
        Cell& d = sheet->touch(r, 2);
        d.kind = CellKind::Number;
        d.number = 45000 + r;
        d.style = dateStyle;
        Cell& b = sheet->touch(r, 3);
        b.kind = CellKind::Boolean;
        b.number = r % 2;
    }
    Cell& err = sheet->touch(6, 1);
    err.kind = CellKind::Error;
    err.error = static_cast<std::uint16_t>(ErrorValue::NA);
    Cell& sum = sheet->touch(7, 1);
    sum.kind = CellKind::Number;
    sum.number = 17.5;
    // 17.5 is the cached sum of A2:A5: 2.5 + 3.75 + 5 + 6.25.
    sum.formula = book->addFormula("SUM(A2:A5)");
    Cell& text = sheet->touch(8, 1);
    text.kind = CellKind::Text;
    // Leading and trailing spaces, a sequence shaped like the file format's character escape and a
    // control byte must all survive the round trip that the first test compares.
    text.text = book->strings.intern(" 前后有空格 _x0041_ \x01 ");
    // The height is set together with the custom height flag.
    sheet->rowForWrite(3).height = 30;
    sheet->rowForWrite(3).flags |= RowCustomHeight;
    sheet->columnForWrite(2).width = 18.5;
    sheet->columnForWrite(2).customWidth = true;
    // Active cell B4: row 4, column 2.
    sheet->activeRow = 4;
    sheet->activeColumn = 2;
    book->sheets.push_back(std::move(sheet));
    auto second = std::make_unique<SheetData>();
    second->name = "Hidden";
    second->visibility = SheetData::Visibility::Hidden;
    book->sheets.push_back(std::move(second));
    book->names.push_back({"区域", "数据!$A$2:$A$5", -1, false, ""});
    return book;
}

// The same book is written and read under both date systems; bookDifferences lists each mismatch
// and each becomes a failure.
TEST_F(WorkbookFileTest, BookMadeInMemoryReadsBackTheSame) {
    auto book = sampleBook();
    for (bool date1904 : {false, true}) {
        book->date1904 = date1904;
        writeWorkbookFile(*book, path("a.xlsx"), FileFormat::Xlsx);
        auto back = readWorkbookFile(path("a.xlsx"));
        for (const std::string& d : compare::bookDifferences(*book, *back)) ADD_FAILURE() << d;
        EXPECT_EQ(back->sheets[0]->activeRow, 4);
        EXPECT_EQ(back->sheets[0]->activeColumn, 2);
        EXPECT_EQ(back->sheets[0]->columnWidth(2), 18.5);
        EXPECT_EQ(back->names.at(0).name, "区域");
        // Dates are 1900 serials in the model whatever the file's date system.
        EXPECT_EQ(back->sheets[0]->find(2, 2)->number, 45002);
        std::string xml = entry(path("a.xlsx"), "xl/worksheets/sheet1.xml");
        // Only the stored value differs: 45002 in the 1900 system, 45002 − 1462 = 43540 in the
        // 1904 one.
        EXPECT_NE(xml.find(date1904 ? "<v>43540</v>" : "<v>45002</v>"), std::string::npos);
    }
}

TEST_F(WorkbookFileTest, StaleFormulasLoseTheirCachedValueAndAskForRecalculation) {
    auto book = sampleBook();
    Cell* sum = book->sheets[0]->find(7, 1);
    // A stale formula is written without <v>, so no reader shows the old 17.5, and fullCalcOnLoad
    // asks the reader to compute it.
    sum->flags |= FormulaStale;
    book->needsRecalc = true;
    writeWorkbookFile(*book, path("s.xlsx"), FileFormat::Xlsx);
    std::string sheet = entry(path("s.xlsx"), "xl/worksheets/sheet1.xml");
    // The whole cell element is matched, so neither a value nor a type attribute may appear in it.
    EXPECT_NE(sheet.find("<c r=\"A7\"><f>SUM(A2:A5)</f></c>"), std::string::npos) << sheet;
    std::string wb = entry(path("s.xlsx"), "xl/workbook.xml");
    EXPECT_NE(wb.find("fullCalcOnLoad=\"1\""), std::string::npos);
}

TEST_F(WorkbookFileTest, SharedFormulasAreExpandedForEachCell) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = readWorkbookFile((kCorpus / "xlsx/poi_shared_formulas.xlsx").string());
    const SheetData& s = *book->sheets[0];
    ASSERT_TRUE(s.find(2, 1) && s.find(3, 1) && s.find(41, 1));
    // Each cell of the shared range gets the formula with its own row: B2, B3 and B41.
    EXPECT_EQ(book->formulaText(s.find(2, 1)->formula), "B2");
    EXPECT_EQ(book->formulaText(s.find(3, 1)->formula), "B3");
    EXPECT_EQ(book->formulaText(s.find(41, 1)->formula), "B41");
    EXPECT_EQ(book->strings.at(s.find(3, 1)->text), "RequiredAcceptanceDate");
}

TEST_F(WorkbookFileTest, DatesOfThe1904SystemBecome1900Serials) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = readWorkbookFile((kCorpus / "xlsx/xlsxwriter_date_1904_02.xlsx").string());
    ASSERT_TRUE(book->date1904);
    const Cell* a2 = book->sheets[0]->find(2, 1);
    ASSERT_TRUE(a2);
    EXPECT_TRUE(book->styles.isDate(a2->style));
    // The file stores 1000 under the 1904 system; adding 1462 gives the 1900 serial 2462 held in
    // the model.
    EXPECT_EQ(a2->number, 1000 + 1462);
    writeWorkbookFile(*book, path("d.xlsx"), FileFormat::Xlsx);
    // Written back with date1904 still set, the value is stored as 1000 again.
    EXPECT_NE(entry(path("d.xlsx"), "xl/worksheets/sheet1.xml").find("<c r=\"A2\" s=\"1\"><v>1000</v></c>"), std::string::npos);
}

TEST_F(WorkbookFileTest, RichTextKeepsItsRunsAndReadsAsPlainText) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = readWorkbookFile((kCorpus / "xlsx/xlsxwriter_rich_string12.xlsx").string());
    bool found = false;
    // rich(i) returns the run markup of string i, or null for a plain string, while at(i) returns
    // the text alone, so a run string holds <r> and its plain text holds no '<'.
    for (std::uint32_t i = 0; i < book->strings.size(); ++i)
        if (const std::string* runs = book->strings.rich(i)) {
            found = true;
            EXPECT_NE(runs->find("<r>"), std::string::npos);
            EXPECT_EQ(book->strings.at(i).find('<'), std::string::npos);
        }
    EXPECT_TRUE(found);
}

// Inline strings as the standard allows them, beside the one-<t> kind most programs write: runs
// after a plain text, phonetic text, an empty <is/>. Each reads as openpyxl reads it, and the cell
// after it is still there (an empty <is/> used to swallow the rest of its row).
TEST_F(WorkbookFileTest, InlineStringsOfEveryShapeReadWholeAndLeaveTheNextCells) {
    // Wraps inline string content in a cell of the given reference with t="inlineStr".
    auto inlineCell = [](const char* ref, const std::string& is) { return std::string("<c r=\"") + ref + "\" t=\"inlineStr\">" + is + "</c>"; };
    const std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">" +
                              inlineCell("A1", "<is><t>a</t><r><rPr><b/></rPr><t>b</t></r></is>") +
                              inlineCell("B1", "<is><t>東京</t><rPh sb=\"0\" eb=\"2\"><t>トウキョウ</t></rPh></is>") +
                              inlineCell("C1", "<is><t xml:space=\"preserve\">x </t></is>") + inlineCell("D1", "<is/>") +
                              "<c r=\"E1\"><v>5</v></c></row></sheetData></worksheet>";
    makeZip(path("in.xlsx"), {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels}, {"xl/workbook.xml", kWorkbook},
                              {"xl/_rels/workbook.xml.rels", kWorkbookRels}, {"xl/worksheets/sheet1.xml", sheet}});
    auto book = readWorkbookFile(path("in.xlsx"));
    const SheetData& s = *book->sheets[0];
    // A1 joins its plain text and bold run into "ab", B1 drops its phonetic reading, C1 keeps its
    // trailing space and D1 is an empty text rather than no cell.
    const std::vector<std::string> texts{"ab", "東京", "x ", ""};
    for (int c = 1; c <= 4; ++c) {
        const Cell* cell = s.find(1, c);
        ASSERT_TRUE(cell && cell->kind == CellKind::Text) << "column " << c;
        EXPECT_EQ(book->strings.at(cell->text), texts[static_cast<std::size_t>(c - 1)]);
    }
    EXPECT_TRUE(book->strings.rich(s.find(1, 1)->text));  // the bold run is kept
    ASSERT_TRUE(s.find(1, 5));
    EXPECT_EQ(s.find(1, 5)->number, 5);
}

TEST_F(WorkbookFileTest, DeletedSheetTakesItsDrawingsAndRelationshipsWithIt) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = readWorkbookFile((kCorpus / "xlsx/excelize_Book1.xlsx").string());
    ASSERT_EQ(book->sheets.size(), 2u);
    // The first of the two sheets is erased, and activeSheet reset to 0 so it still names a sheet.
    book->sheets.erase(book->sheets.begin());
    book->activeSheet = 0;
    book->names.clear();
    writeWorkbookFile(*book, path("del.xlsx"), FileFormat::Xlsx);
    ZipReader z(path("del.xlsx"), "del");
    // Parts reachable only from the removed sheet: its drawing, chart, comments, table, image and
    // relationships.
    for (const char* gone : {"xl/worksheets/sheet1.xml", "xl/drawings/drawing1.xml", "xl/charts/chart1.xml",
                             "xl/comments1.xml", "xl/tables/table1.xml", "xl/media/image1.jpeg",
                             "xl/worksheets/_rels/sheet1.xml.rels"})
        EXPECT_FALSE(z.has(gone)) << gone;
    // The theme belongs to the workbook and stays.
    EXPECT_TRUE(z.has("xl/theme/theme1.xml"));
    std::string types = z.read("[Content_Types].xml");
    EXPECT_EQ(types.find("drawing1.xml"), std::string::npos);
    EXPECT_EQ(types.find("sheet1.xml"), std::string::npos);
    auto back = readWorkbookFile(path("del.xlsx"));
    EXPECT_EQ(back->sheets.size(), 1u);
}

TEST_F(WorkbookFileTest, CopiedSheetNeverSharesTheOriginalsParts) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = readWorkbookFile((kCorpus / "xlsx/excelize_Book1.xlsx").string());
    const SheetData& original = *book->sheets[0];
    auto copy = std::make_unique<SheetData>();
    copy->name = original.name + " (2)";
    // The copy gets a package of its own; source and target book are the same book here.
    copy->package = copiedSheetPackage(original, *book, *book);
    Cell& c = copy->touch(1, 1);
    c.kind = CellKind::Number;
    c.number = 1;
    // A sheet sharing its package pointer by mistake must be written as a copy too.
    auto alias = std::make_unique<SheetData>();
    alias->name = "Alias";
    // The very package object of the first sheet, not a copy of it.
    alias->package = book->sheets[0]->package;
    book->sheets.push_back(std::move(copy));
    book->sheets.push_back(std::move(alias));
    writeWorkbookFile(*book, path("copy.xlsx"), FileFormat::Xlsx);

    ZipReader z(path("copy.xlsx"), "copy");
    // Counts worksheet parts containing a <drawing element.
    int drawings = 0;
    for (const std::string& name : z.names())
        if (name.rfind("xl/worksheets/sheet", 0) == 0) {
            std::string xml = z.read(name);
            drawings += xml.find("<drawing ") != std::string::npos;
        }
    EXPECT_EQ(drawings, 2);  // the original and the copy, each at a drawing of its own
    EXPECT_TRUE(z.has("xl/drawings/drawing1.xml"));
    EXPECT_TRUE(z.has("xl/drawings/drawing2.xml"));
    auto back = readWorkbookFile(path("copy.xlsx"));
    ASSERT_EQ(back->sheets.size(), 4u);
    std::set<std::string> parts;
    // insert returns false for a part name already seen, so every read-back sheet must come from a
    // distinct part.
    for (const auto& s : back->sheets) EXPECT_TRUE(parts.insert(s->package->partName).second);
}

TEST_F(WorkbookFileTest, EditedWorkbookKeepsWhatWasNotEdited) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    std::string source = (kCorpus / "xlsx/excelize_Book1.xlsx").string();
    auto book = readWorkbookFile(source);
    // A second read of the same file serves as the reference for everything left unedited.
    auto untouched = readWorkbookFile(source);
    SheetData& s = *book->sheets[1];
    // The new format starts from the cell's current one, so only the listed fields change.
    CellFormat f = book->styles.at(s.styleAt(3, 3));
    f.font.name = "黑体";
    f.font.size = 16;
    f.fill.pattern = "solid";
    f.fill.fg = {Color::Kind::Rgb, 0xFF00B050, 0};
    f.numberFormat = "0.000\"万元\"";
    Cell& c = s.touch(3, 3);
    c.kind = CellKind::Number;
    c.number = 3.14159;
    c.style = book->styles.intern(f);
    auto added = std::make_unique<SheetData>();
    added->name = "新表";
    added->touch(1, 1).kind = CellKind::Boolean;
    book->sheets.push_back(std::move(added));
    book->activeSheet = 2;
    writeWorkbookFile(*book, path("edit.xlsx"), FileFormat::Xlsx);

    auto back = readWorkbookFile(path("edit.xlsx"));
    ASSERT_EQ(back->sheets.size(), 3u);
    EXPECT_EQ(back->activeSheet, 2);
    const Cell* cc = back->sheets[1]->find(3, 3);
    ASSERT_TRUE(cc);
    EXPECT_EQ(cc->number, 3.14159);
    EXPECT_TRUE(compare::sameFormat(back->styles.at(cc->style), f));
    // The first sheet, and every unmodelled part, as before.
    back->sheets.resize(1);
    untouched->sheets.resize(1);
    back->activeSheet = untouched->activeSheet = 0;
    for (const std::string& d : compare::bookDifferences(*untouched, *back)) ADD_FAILURE() << d;
    ZipReader z(path("edit.xlsx"), "edit");
    // package->raw holds the parts kept as bytes beside the model; each must appear in the new
    // file byte for byte.
    for (const auto& [name, bytes] : book->package->raw) EXPECT_EQ(z.read(name), bytes) << name;
}

TEST_F(WorkbookFileTest, MacrosStayInXlsmAndLeaveWhenSavedAsXlsx) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    auto book = readWorkbookFile((kCorpus / "xlsx/xlsxwriter_macro01.xlsm").string());
    writeWorkbookFile(*book, path("m.xlsm"), FileFormat::Xlsm);
    writeWorkbookFile(*book, path("m.xlsx"), FileFormat::Xlsx);
    ZipReader xlsm(path("m.xlsm"), "m.xlsm"), xlsx(path("m.xlsx"), "m.xlsx");
    EXPECT_TRUE(xlsm.has("xl/vbaProject.bin"));
    EXPECT_NE(xlsm.read("[Content_Types].xml").find("macroEnabled.main+xml"), std::string::npos);
    // Office programs refuse an .xlsx that declares macros.
    EXPECT_FALSE(xlsx.has("xl/vbaProject.bin"));
    std::string types = xlsx.read("[Content_Types].xml");
    EXPECT_EQ(types.find("macroEnabled"), std::string::npos) << types;
    EXPECT_EQ(xlsx.read("xl/_rels/workbook.xml.rels").find("vbaProject"), std::string::npos);
}

TEST_F(WorkbookFileTest, FailedSaveLeavesTheOriginalUntouched) {
    auto book = sampleBook();
    std::string target = path("keep.xlsx");
    spit(target, "the old file");
    // Four stages by three error numbers: twelve failed saves of the same target in turn.
    for (SaveStage failing : {SaveStage::CreateTemp, SaveStage::Write, SaveStage::Flush, SaveStage::Rename}) {
        for (int err : {ENOSPC, EACCES, EIO}) {
            // The hook returns the error for the chosen stage and 0, meaning no failure, for every
            // other stage.
            setSaveFailureHook([&](SaveStage s) { return s == failing ? err : 0; });
            try {
                writeWorkbookFile(*book, target, FileFormat::Xlsx);
                ADD_FAILURE() << "save reported success";
            } catch (const EngineError& e) {
                EXPECT_NE(e.description().find("keep.xlsx"), std::string::npos);
                if (err == ENOSPC) EXPECT_NE(e.description().find("磁盘空间不足"), std::string::npos);
                // ENOSPC is checked by its message text and EACCES by the failure kind; EIO needs
                // only the file name.
                if (err == EACCES) EXPECT_EQ(e.failure(), Failure::NoPermission);
            }
            // After each failure the target still holds exactly what spit wrote.
            EXPECT_EQ(slurp(target), "the old file");
        }
    }
    setSaveFailureHook({});
    std::size_t entries = 0;
    // Only regular files are counted, and keep.xlsx alone should remain.
    for (const auto& e : fs::directory_iterator(scratch_.dir())) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);  // no temporary file left behind
    // Without the hook the same save succeeds and replaces the old contents.
    writeWorkbookFile(*book, target, FileFormat::Xlsx);
    EXPECT_NE(slurp(target), "the old file");
}

// A save killed part-way leaves its temporary file; the next save beside it removes such files
// when they are ours, older than the program and not locked by a save still running.
TEST_F(WorkbookFileTest, SavingRemovesStaleTemporaryFilesOfKilledSaves) {
    // Access and modification times both an hour back, so these files count as older than the
    // running program.
    const timespec anHourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
    auto oldFile = [&](const std::string& name) {
        spit(path(name), "left by a killed save");
        ::utimensat(AT_FDCWD, path(name).c_str(), anHourAgo, 0);
    };
    // The pattern the sweep removes: a leading dot, the workbook's file name, .lorvane- and six
    // characters.
    oldFile(".a.xlsx.lorvane-Ab12Cd");
    // A temporary file of another workbook in the same folder is removed as well, so the sweep is
    // not limited to the file being saved.
    oldFile(".other.xlsx.lorvane-zzzzzz");
    oldFile(".a.xlsx.lorvane-1234567");  // not ours: seven characters after the marker
    oldFile(".b.xlsx.lorvane-Locked");
    // Opened read-only just to hold the lock; flock works on any open descriptor.
    const int lockFd = ::open(path(".b.xlsx.lorvane-Locked").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(lockFd, LOCK_EX), 0);  // a save of another program still writing it
    oldFile("a.xlsx.lorvane-Ab12Cd");        // no leading dot: the user's own file
    // Written now, so its time falls after the program started, and it is kept.
    spit(path(".a.xlsx.lorvane-N3w000"), "written after this program started");

    // The save of a.xlsx is what sweeps the folder, with the lock held throughout.
    writeWorkbookFile(*sampleBook(), path("a.xlsx"), FileFormat::Xlsx);
    ::close(lockFd);
    EXPECT_FALSE(fs::exists(path(".a.xlsx.lorvane-Ab12Cd")));
    EXPECT_FALSE(fs::exists(path(".other.xlsx.lorvane-zzzzzz")));
    for (const char* kept : {".a.xlsx.lorvane-1234567", ".b.xlsx.lorvane-Locked", "a.xlsx.lorvane-Ab12Cd", ".a.xlsx.lorvane-N3w000"})
        EXPECT_TRUE(fs::exists(path(kept))) << kept;
}

// Saves left to the helper threads end up as synchronous ones would: every file written and
// readable, a failing one reported afterwards with its own message and its old contents kept,
// a later save of a file never overtaken by an earlier one, and what can be refused before
// writing refused at once.
TEST_F(WorkbookFileTest, BackgroundSavesWriteEveryFileOrReportIt) {
    // b1 to b6 start as the old file so that a failed save can be told apart from a written one.
    auto book = sampleBook();
    for (int i = 1; i <= 6; ++i) spit(path("b" + std::to_string(i) + ".xlsx"), "the old file");
    std::atomic<int> writes = 0;
    // writes is atomic because the hook runs on helper threads; the third call at the Write stage,
    // whichever save makes it, fails with ENOSPC.
    setSaveFailureHook([&](SaveStage s) { return s == SaveStage::Write && ++writes == 3 ? ENOSPC : 0; });
    // Every other one handed over whole, to be built on a helper thread as well.
    for (int i = 1; i <= 6; ++i) {
        const std::string target = path("b" + std::to_string(i) + ".xlsx");
        // Odd numbers pass the open book by reference; even ones hand over a fresh sampleBook
        // whose ownership moves to the call.
        if (i % 2) saveWorkbookFileInBackground(*book, target, FileFormat::Xlsx);
        else saveClosedWorkbookInBackground(sampleBook(), target, FileFormat::Xlsx);
    }
    std::vector<SaveFailure> failed = takeBackgroundSaveFailures();
    setSaveFailureHook({});
    ASSERT_EQ(failed.size(), 1u);  // which file the helpers wrote third is theirs to say
    EXPECT_NE(failed[0].message.find("磁盘空间不足"), std::string::npos) << failed[0].message;
    // The failure carries its path, and that file still holds the old contents.
    EXPECT_EQ(slurp(failed[0].path), "the old file");
    for (int i = 1; i <= 6; ++i) {
        const std::string saved = path("b" + std::to_string(i) + ".xlsx");
        // Every other file must read back equal to the sample book.
        if (saved != failed[0].path) EXPECT_TRUE(compare::bookDifferences(*book, *readWorkbookFile(saved)).empty()) << i;
    }
    EXPECT_TRUE(takeBackgroundSaveFailures().empty());  // reported once

    // One file saved again and again: the last save is what stays.
    for (int i = 1; i <= 8; ++i) {
        auto version = sampleBook();
        version->sheets[0]->name = "v" + std::to_string(i);
        saveClosedWorkbookInBackground(std::move(version), path("again.xlsx"), FileFormat::Xlsx);
    }
    // Waits for every queued save before the file is read.
    waitForBackgroundSaves();
    EXPECT_EQ(readWorkbookFile(path("again.xlsx"))->sheets[0]->name, "v8");

    // A folder named like a workbook, and a path under a missing folder, are refused by the call
    // itself, leaving no failure to report later.
    fs::create_directories(path("folder.xlsx"));
    EXPECT_THROW(saveWorkbookFileInBackground(*book, path("folder.xlsx"), FileFormat::Xlsx), EngineError);
    EXPECT_THROW(saveWorkbookFileInBackground(*book, path("no/such/x.xlsx"), FileFormat::Xlsx), EngineError);
    EXPECT_THROW(saveClosedWorkbookInBackground(sampleBook(), path("folder.xlsx"), FileFormat::Xlsx), EngineError);
    EXPECT_TRUE(takeBackgroundSaveFailures().empty());
}

TEST_F(WorkbookFileTest, SavingIntoAMissingFolderIsAPathError) {
    try {
        // The folders in the path do not exist, and the save reports PathNotFound rather than a
        // generic failure.
        writeWorkbookFile(*sampleBook(), path("no/such/folder/x.xlsx"), FileFormat::Xlsx);
        FAIL();
    } catch (const EngineError& e) {
        EXPECT_EQ(e.failure(), Failure::PathNotFound);
    }
}

TEST_F(WorkbookFileTest, HostileAndBrokenFilesGiveEngineErrors) {
    auto package = [&](const std::string& sheetXml) {
        return std::vector<std::pair<std::string, std::string>>{{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels},
                                                                {"xl/workbook.xml", kWorkbook}, {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                                                                {"xl/worksheets/sheet1.xml", sheetXml}};
    };
    const std::string sheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";

    // A valid package with B1 = 42 shows the frame is sound, so each case below fails for its
    // sheet alone.
    makeZip(path("ok.xlsx"), package(sheetHead + "<row r=\"1\"><c r=\"B1\"><v>42</v></c></row></sheetData></worksheet>"));
    EXPECT_EQ(readWorkbookFile(path("ok.xlsx"))->sheets[0]->find(1, 2)->number, 42);

    // Row 1048577 is one past the last row, 1048576.
    makeZip(path("rows.xlsx"), package(sheetHead + "<row r=\"1048577\"><c><v>1</v></c></row></sheetData></worksheet>"));
    // XFE is one column past XFD, the last column, which kMaxColumns writes in a later test.
    makeZip(path("cols.xlsx"), package(sheetHead + "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData></worksheet>"));
    // An internal DTD with nested entities: b expands to six copies of the ten-character a.
    makeZip(path("laughs.xlsx"),
            package("<?xml version=\"1.0\"?><!DOCTYPE lol [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;\">]>" +
                    sheetHead + "<row r=\"1\"><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData></worksheet>"));
    makeZip(path("notxml.xlsx"), package("this is not xml"));
    std::string deep;
    // 100000 nested elements inside an extension list.
    for (int i = 0; i < 100000; ++i) deep += "<x>";
    makeZip(path("deep.xlsx"), package(sheetHead + "</sheetData><extLst>" + deep + "</extLst></worksheet>"));
    // 64 MB of one repeated byte compresses about a thousandfold.
    std::string bomb = sheetHead + std::string(64u << 20, ' ') + "</sheetData></worksheet>";
    makeZip(path("bomb.xlsx"), package(bomb));
    // A valid zip holding none of the package parts.
    makeZip(path("noworkbook.xlsx"), {{"hello.txt", "hi"}});
    std::string good = slurp(path("ok.xlsx"));
    // The first half of ok.xlsx: a zip cut before its end.
    spit(path("truncated.xlsx"), good.substr(0, good.size() / 2));
    // Comma-separated text and an empty file, both under an xlsx name.
    spit(path("text.xlsx"), "名称,数量\n苹果,3\n");
    spit(path("empty.xlsx"), "");
    // An OLE container with an EncryptedPackage stream, as password-protected workbooks are stored.
    std::string cfb("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    // Zero bytes up to 1024, then the stream name with each character followed by a zero byte.
    cfb.resize(1024, '\0');
    for (char c : std::string("EncryptedPackage")) {
        cfb += c;
        cfb += '\0';
    }
    spit(path("encrypted.xlsx"), cfb);

    // Each hostile case must come back as BadFile, not as another failure kind or a success.
    for (const char* name : {"rows.xlsx", "cols.xlsx", "laughs.xlsx", "notxml.xlsx", "deep.xlsx", "bomb.xlsx", "noworkbook.xlsx",
                             "truncated.xlsx", "text.xlsx", "empty.xlsx", "encrypted.xlsx"})
        EXPECT_EQ(failureOf(path(name)), Failure::BadFile) << name;
    EXPECT_EQ(failureOf(path("missing.xlsx")), Failure::FileNotFound);
}

// A package whose one sheet is `head`, then `count` times `filler`, then `tail`, streamed into
// the deflater so that a part of gigabytes never sits in memory.
void writeStreamedSheetPackage(const std::string& path, const std::string& head, char filler, std::size_t count,
                               const std::string& tail) {
    ZipWriter zip;
    zip.add("[Content_Types].xml", kContentTypes);
    zip.add("_rels/.rels", kRootRels);
    zip.add("xl/workbook.xml", kWorkbook);
    zip.add("xl/_rels/workbook.xml.rels", kWorkbookRels);
    PartDeflater sheet;
    sheet.write(head);
    // Filler goes to the deflater one mebibyte at a time, so the uncompressed part never exists
    // whole.
    const std::string piece(1u << 20, filler);
    // Each pass writes min(1 MiB, what is left): a count of 2 MiB gives two full pieces, and a
    // count of 0 writes none, leaving head and tail alone.
    for (std::size_t done = 0; done < count; done += piece.size())
        sheet.write(std::string_view(piece).substr(0, std::min(piece.size(), count - done)));
    sheet.write(tail);
    zip.add("xl/worksheets/sheet1.xml", sheet.finish());
    std::ofstream out(path, std::ios::binary);
    // finish hands the archive bytes to the callback, which appends them to the file.
    zip.finish([&](std::string_view bytes) { out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())); });
}

// One token of gigabytes made expat rescan its buffer for minutes; such files are refused at
// once, in bounded memory, naming the file, and a cell of a long but real text still reads.
TEST_F(WorkbookFileTest, GiantTokensAreRefusedQuicklyAndLongTextsStillRead) {
    const std::string head = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    const std::string foot = "</sheetData></worksheet>";
    const std::string textCell = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
    const std::string textEnd = "</t></is></c></row>";
    // Five files with one token each of 200 MiB to 1500 MiB: a comment, a text, an attribute
    // value, a processing instruction and whitespace inside a tag.
    writeStreamedSheetPackage(path("comment.xlsx"), head + "<!--", ' ', 1500u << 20, "-->" + foot);
    writeStreamedSheetPackage(path("text.xlsx"), head + textCell, 'x', 600u << 20, textEnd + foot);
    writeStreamedSheetPackage(path("attribute.xlsx"), head + "<row r=\"1\" spans=\"", '1', 200u << 20, "\"/>" + foot);
    writeStreamedSheetPackage(path("instruction.xlsx"), head + "<?pi ", 'a', 200u << 20, "?>" + foot);
    writeStreamedSheetPackage(path("whitespace.xlsx"), head + "<row r=\"1\"", ' ', 200u << 20, "/>" + foot);
    // A 2 MiB text cell, which must still read whole.
    writeStreamedSheetPackage(path("long.xlsx"), head + textCell, 'y', 2u << 20, textEnd + foot);

    for (const char* name : {"comment.xlsx", "text.xlsx", "attribute.xlsx", "instruction.xlsx", "whitespace.xlsx"}) {
        std::string file = path(name);
        // The read runs with memory limited to 1 GiB, which the 1500 MiB comment cannot fit in; 0
        // means refused as BadFile naming the file, 2 refused otherwise, 1 read without error.
        int code = lorvane::testing::runUnderMemoryLimit(1u << 30, [&] {
            try {
                readWorkbookFile(file);
            } catch (const EngineError& e) {
                // Refused for what it is, not after running out of memory.
                bool named = e.description().find(name) != std::string::npos;
                bool memory = e.description().find("内存不足") != std::string::npos;
                return e.failure() == Failure::BadFile && named && !memory ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(code, 0) << name;
    }
    auto book = readWorkbookFile(path("long.xlsx"));
    // 2u << 20 is 2097152 characters, all of them back.
    EXPECT_EQ(book->strings.at(book->sheets[0]->find(1, 1)->text).size(), 2u << 20);
}

// Columns narrowed to nothing and hidden: the zero width is a width and survives the save.
TEST_F(WorkbookFileTest, ZeroColumnWidthIsWrittenBack) {
    // A count of 0 writes head and tail only.
    writeStreamedSheetPackage(path("zero.xlsx"),
                              "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cols>"
                              "<col min=\"5\" max=\"6\" width=\"0\" hidden=\"1\" customWidth=\"1\"/>"
                              "<col min=\"7\" max=\"7\" hidden=\"1\"/></cols><sheetData>",
                              ' ', 0, "</sheetData></worksheet>");
    auto book = readWorkbookFile(path("zero.xlsx"));
    EXPECT_EQ(book->sheets[0]->columnWidth(5), 0.0);
    // Column 7 is hidden with no width, so it reads as the default width while 5 and 6 keep width
    // 0.
    EXPECT_EQ(book->sheets[0]->columnWidth(7), book->sheets[0]->defaultColumnWidth);
    writeWorkbookFile(*book, path("saved.xlsx"), FileFormat::Xlsx);
    std::string xml = entry(path("saved.xlsx"), "xl/worksheets/sheet1.xml");
    EXPECT_NE(xml.find("<col min=\"5\" max=\"6\" width=\"0\" hidden=\"1\" customWidth=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<col min=\"7\" max=\"7\" hidden=\"1\"/>"), std::string::npos) << xml;
}

// What an office program saved reads and writes back without loss: sheets the workbook lists
// without a part (Excel 4 macro and dialog sheets), ISO dates before 1900, and merged areas
// over whole columns and rows in the A1 form other readers require.
TEST_F(WorkbookFileTest, UnstoredSheetsEarlyIsoDatesAndWholeColumnMergesRoundTrip) {
    // Two sheets listed with an empty r:id have no part; the hidden one also carries its state.
    const std::string workbook =
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
        "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Macro1\" sheetId=\"4\" r:id=\"\"/>"
        "<sheet name=\"Dialog1\" sheetId=\"5\" state=\"hidden\" r:id=\"\"/></sheets></workbook>";
    // Cells of type d hold ISO 8601 text.
    auto cell = [](const char* ref, const char* iso) {
        return std::string("<c r=\"") + ref + "\" t=\"d\"><v>" + iso + "</v></c>";
    };
    const std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">" +
                              cell("A1", "1582-10-15") + cell("C1", "1899-12-25") + cell("D1", "2024-01-05") +
                              cell("E1", "1899-12-31T12:00:00") +
                              "</row></sheetData><mergeCells count=\"1\"><mergeCell ref=\"B1:B1048576\"/></mergeCells></worksheet>";
    makeZip(path("in.xlsx"), {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels}, {"xl/workbook.xml", workbook},
                              {"xl/_rels/workbook.xml.rels", kWorkbookRels}, {"xl/worksheets/sheet1.xml", sheet}});
    auto book = readWorkbookFile(path("in.xlsx"));
    ASSERT_EQ(book->sheets.size(), 3u);
    EXPECT_EQ(book->sheets[1]->name, "Macro1");
    const SheetData& s = *book->sheets[0];
    ASSERT_TRUE(s.find(1, 1) && s.find(1, 3) && s.find(1, 4) && s.find(1, 5));
    ASSERT_EQ(s.find(1, 1)->kind, CellKind::Text);
    ASSERT_EQ(s.find(1, 3)->kind, CellKind::Text);
    // Dates before the model's serial range stay text: 1582-10-15 and 1899-12-25.
    EXPECT_EQ(book->strings.at(s.find(1, 1)->text), "1582-10-15");
    EXPECT_EQ(book->strings.at(s.find(1, 3)->text), "1899-12-25");
    // 2024-01-05 is serial 45296 in the 1900 system, and 1899-12-31 is serial 0, so noon on it
    // gives 0.5.
    EXPECT_EQ(s.find(1, 4)->number, 45296);
    EXPECT_EQ(s.find(1, 5)->number, 0.5);  // a time of day

    // A whole row merged on a sheet made here.
    auto rows = std::make_unique<SheetData>();
    rows->name = "R";
    // Merges are row, column, row, column: row 3 from A to the last column, written below as
    // A3:XFD3.
    rows->merges.push_back({3, 1, 3, kMaxColumns});
    book->sheets.push_back(std::move(rows));
    writeWorkbookFile(*book, path("out.xlsx"), FileFormat::Xlsx);
    const std::string wb = entry(path("out.xlsx"), "xl/workbook.xml");
    EXPECT_NE(wb.find("<sheet name=\"Macro1\" sheetId=\"4\" r:id=\"\"/>"), std::string::npos) << wb;
    EXPECT_NE(wb.find("<sheet name=\"Dialog1\" sheetId=\"5\" state=\"hidden\" r:id=\"\"/>"), std::string::npos) << wb;
    const std::string xml = entry(path("out.xlsx"), "xl/worksheets/sheet1.xml");
    // A merge over a whole column keeps its full A1 form, B1:B1048576.
    EXPECT_NE(xml.find("<mergeCell ref=\"B1:B1048576\"/>"), std::string::npos) << xml;
    const std::string made = entry(path("out.xlsx"), "xl/worksheets/sheet2.xml");
    EXPECT_NE(made.find("<mergeCell ref=\"A3:XFD3\"/>"), std::string::npos) << made;
    auto back = readWorkbookFile(path("out.xlsx"));
    // S, Macro1, Dialog1 and the new R.
    ASSERT_EQ(back->sheets.size(), 4u);
    EXPECT_EQ(back->sheets[2]->visibility, SheetData::Visibility::Hidden);
    EXPECT_EQ(back->strings.at(back->sheets[0]->find(1, 1)->text), "1582-10-15");
    EXPECT_EQ(back->strings.at(back->sheets[0]->find(1, 3)->text), "1899-12-25");
    // Only the two worksheets have parts and relationships.
    const std::string rels = entry(path("out.xlsx"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(rels.find("Target=\"\""), std::string::npos) << rels;
    // R, the second stored worksheet, is written as sheet2, so no part numbered 3 exists.
    EXPECT_EQ(rels.find("worksheets/sheet3"), std::string::npos) << rels;
}

// Failures of the LibreOffice conversion are the engine's errors with a Chinese text, whether
// LibreOffice is missing or the folder for its output cannot be made.
TEST_F(WorkbookFileTest, ConversionFailuresAreEngineErrors) {
    writeStreamedSheetPackage(path("a.xlsx"), "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>",
                              ' ', 0, "</sheetData></worksheet>");
    try {
        // The output folder lies under /proc, where it cannot be created.
        convertWithLibreOffice({path("a.xlsx")}, "/proc/lorvane-no-such-folder/out", "xls");
        ADD_FAILURE() << "no error";
    } catch (const EngineError& e) {
        EXPECT_NE(e.description().find("\xE6"), std::string::npos) << e.description();
    }
}

// References that are not what they claim are damage, refused like a row past the sheet: a
// number parse that stops early ("2e9" read as 2) would put data where it does not belong.
TEST_F(WorkbookFileTest, MalformedReferencesAndPartsAreRefusedAsDamaged) {
    const std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string relType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    auto workbookRels = [&](const std::string& sheetTarget) {
        return rels + "<Relationship Id=\"rId1\" Type=\"" + relType + "worksheet\" Target=\"" + sheetTarget + "\"/>" +
               "<Relationship Id=\"rId2\" Type=\"" + relType + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    };
    // Three shared strings, so valid indices run from 0 to 2.
    const std::string strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                "<si><t>a</t></si><si><t>b</t></si><si><t>c</t></si></sst>";
    auto book = [&](const std::string& name, const std::string& rows, const std::string& sheetTarget = "worksheets/sheet1.xml") {
        makeZip(path(name), {{"[Content_Types].xml", kContentTypes}, {"_rels/.rels", kRootRels}, {"xl/workbook.xml", kWorkbook},
                             {"xl/_rels/workbook.xml.rels", workbookRels(sheetTarget)}, {"xl/sharedStrings.xml", strings},
                             {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                                                          "<sheetData>" + rows + "</sheetData></worksheet>"}});
        return path(name);
    };
    auto text = [](const std::string& index) { return "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>" + index + "</v></c></row>"; };

    // Index 2 gives "c"; the $B$3 reference and the index " 1 " with spaces around it are
    // accepted, giving "b" at B3.
    auto good = readWorkbookFile(book("good.xlsx", text("2") + "<row r=\"3\"><c r=\"$B$3\" t=\"s\"><v> 1 </v></c></row>"));
    EXPECT_EQ(good->strings.at(good->sheets[0]->find(1, 1)->text), "c");
    EXPECT_EQ(good->strings.at(good->sheets[0]->find(3, 2)->text), "b");

    // A lenient parse would read "2e9" and "2abc" as 2 and "1.9" as 1; the rest are out of range,
    // such as index 3 past the three strings, or row 0.
    const std::pair<const char*, std::string> damaged[] = {
        {"index-exponent.xlsx", text("2e9")},   {"index-fraction.xlsx", text("1.9")},
        {"index-suffix.xlsx", text("2abc")},    {"index-negative.xlsx", text("-5")},
        {"index-past.xlsx", text("3")},
        {"row-zero.xlsx", "<row r=\"0\"><c><v>1</v></c></row>"},
        {"row-suffix.xlsx", "<row r=\"2x\"><c><v>1</v></c></row>"},
        {"row-negative.xlsx", "<row r=\"-5\"><c><v>1</v></c></row>"},
        {"cell-row-zero.xlsx", "<row r=\"1\"><c r=\"A0\"><v>1</v></c></row>"},
        {"cell-no-column.xlsx", "<row r=\"1\"><c r=\"12\"><v>1</v></c></row>"},
        {"cell-suffix.xlsx", "<row r=\"1\"><c r=\"B1!\"><v>1</v></c></row>"},
    };
    for (const auto& [name, rows] : damaged) EXPECT_EQ(failureOf(book(name, rows)), Failure::BadFile) << name;
    // A sheet whose relationship points at the workbook part, or at a relationship part, would
    // be written over the part it stands for.
    EXPECT_EQ(failureOf(book("sheet-is-workbook.xlsx", text("0"), "workbook.xml")), Failure::BadFile);
    EXPECT_EQ(failureOf(book("sheet-is-rels.xlsx", text("0"), "_rels/workbook.xml.rels")), Failure::BadFile);
}

// Anything but a regular file is refused before it is opened: a FIFO would block the reader for
// ever and a device never ends. A symbolic link to a workbook is the workbook.
TEST_F(WorkbookFileTest, OnlyRegularFilesAreOpened) {
    writeStreamedSheetPackage(path("ok.xlsx"), "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>",
                              ' ', 0, "</sheetData></worksheet>");
    // A FIFO with no writer, where opening for reading blocks.
    ASSERT_EQ(::mkfifo(path("pipe.xlsx").c_str(), 0600), 0);
    // A link to the FIFO must be refused like the FIFO, while a link to ok.xlsx reads.
    fs::create_symlink(path("pipe.xlsx"), path("to-pipe.xlsx"));
    fs::create_symlink(path("ok.xlsx"), path("to-ok.xlsx"));
    fs::create_directory(path("folder.xlsx"));
    // Read on another thread: a reader blocked on the FIFO is set free by opening its other end.
    auto errorOf = [&](const std::string& p) -> std::string {
        // launch::async runs the read on its own thread, so a blocked read can be timed out here.
        auto reading = std::async(std::launch::async, [p]() -> std::string {
            try {
                readWorkbookFile(p);
            } catch (const EngineError& e) {
                return e.description();
            }
            return "read";
        });
        if (reading.wait_for(std::chrono::seconds(20)) == std::future_status::timeout) {
            ADD_FAILURE() << p << " blocked the reader";
            // A non-blocking open for writing succeeds only while a reader has the FIFO open, and
            // it releases that reader, so reading.get() returns.
            if (int fd = ::open(path("pipe.xlsx").c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) ::close(fd);
        }
        return reading.get();
    };
    EXPECT_EQ(errorOf(path("to-ok.xlsx")), "read");
    // Each refused path with the word its message must use for what it found; the empty path is
    // refused as well.
    const std::pair<std::string, const char*> refused[] = {
        {path("pipe.xlsx"), "命名管道"}, {path("to-pipe.xlsx"), "命名管道"}, {"/dev/null", "字符设备"},
        {path("folder.xlsx"), "文件夹"},   {"", "没有给出"},
    };
    for (const auto& [p, says] : refused) {
        const std::string message = errorOf(p);
        EXPECT_NE(message.find(says), std::string::npos) << p << ": " << message;
        EXPECT_NE(message.find(p), std::string::npos) << message;
    }
}

// A sheet name that XML cannot carry (bytes that are no UTF-8, control characters) would make a
// file nothing opens: the writer refuses it and leaves the target as it was.
TEST_F(WorkbookFileTest, SheetNamesAFileCannotHoldAreNotWritten) {
    writeWorkbookFile(*sampleBook(), path("kept.xlsx"), FileFormat::Xlsx);
    const std::string before = slurp(path("kept.xlsx"));
    // Bytes that are not UTF-8, a control character, a tab and an empty name.
    for (const char* name : {"\xB2\xBF\xC3\xC5", "a\x01" "b", "tab\there", ""}) {
        auto book = sampleBook();
        // The second sheet gets the name, so the message must point at sheet 2 by position.
        book->sheets[1]->name = name;
        try {
            writeWorkbookFile(*book, path("kept.xlsx"), FileFormat::Xlsx);
            ADD_FAILURE() << "written: " << name;
        } catch (const EngineError& e) {
            EXPECT_NE(e.description().find("第 2 个工作表"), std::string::npos) << e.description();
        }
    }
    // After four refused saves the file is byte for byte what the first save wrote.
    EXPECT_EQ(slurp(path("kept.xlsx")), before);
}

}  // namespace
