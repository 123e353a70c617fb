// Workbooks read as the inputs of a run: worksheets parsed on first use, stored parts
// inflated later, and the files of a folder read ahead on several threads.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <fstream>

#include "BookCompare.h"
#include "spreadsheet/EngineError.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/WorkbookPrefetch.h"
#include "spreadsheet/ZipArchive.h"
#include "support/Corpus.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace lorvane;
using namespace lorvane::sheet;

namespace {

// Fixture for the deferred-reading tests: path() maps a bare name such as "a.xlsx" into the folder
// held by scratch_, so every workbook a test writes or reads lives there.
class DeferredReading : public ::testing::Test {
protected:
    std::string path(const std::string& name) const { return scratch_.path(name); }

    // A workbook of two sheets with shared strings; the second sheet's part is `second`.
    void makeBook(const std::string& p, const std::string& second) {
        // The smallest package the reader is fed here: the package relationship points at
        // xl/workbook.xml, whose relationships rId1 and rId2 are the two worksheets and rId3 the
        // shared strings, and the workbook lists 统计 as rId1 and 明细 as rId2. Sheet 1 holds A1 =
        // shared string 0 ("部门") and B1 = 12.5.
        const std::vector<std::pair<std::string, std::string>> entries = {
            {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
            {"_rels/.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
            {"xl/_rels/workbook.xml.rels",
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet2.xml\"/>"
             "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
             "</Relationships>"},
            {"xl/workbook.xml",
             "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
             "<sheets><sheet name=\"统计\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"明细\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
            {"xl/sharedStrings.xml",
             "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>部门</t></si><si><t>金额</t></si></sst>"},
            {"xl/worksheets/sheet1.xml",
             "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
             "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>12.5</v></c></row></sheetData></worksheet>"},
            {"xl/worksheets/sheet2.xml", second},
        };
        int err = 0;
        // ZIP_TRUNCATE lets a path be written again from scratch, as the prefetch test does with
        // paths[4] after it held plain text. An ASSERT here returns only from makeBook, not from
        // the calling test.
        zip_t* z = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        ASSERT_TRUE(z);
        for (const auto& [name, data] : entries) {
            // With freep 0, libzip neither copies nor frees the buffer and reads it when the
            // archive is closed, so each string in entries must outlive zip_close below.
            zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
            zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        }
        // The archive is written to disk only in zip_close; a nonzero result means no usable file.
        ASSERT_EQ(zip_close(z), 0);
    }

    // Row r holds A = shared string 1 ("金额") and B = formula B1+r with cached value r; for
    // bigSheet(2), B2 is "B1+2" cached as 2. The sheet has exactly `rows` rows, which is what the
    // prefetch test checks as 10 + i.
    static std::string bigSheet(int rows) {
        std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
        for (int r = 1; r <= rows; ++r)
            xml += "<row r=\"" + std::to_string(r) + "\"><c r=\"A" + std::to_string(r) + "\" t=\"s\"><v>1</v></c><c r=\"B" +
                   std::to_string(r) + "\"><f>B1+" + std::to_string(r) + "</f><v>" + std::to_string(r) + "</v></c></row>";
        return xml + "</sheetData></worksheet>";
    }

    lorvane::testing::ScratchDir scratch_{"lorvane-deferred"};
};

// A lazy read leaves both sheets pending; parsing them in any order and then all of them must give
// the same book as the eager read.
TEST_F(DeferredReading, SheetsParsedOnFirstUseMatchTheWorkbookReadAtOnce) {
    makeBook(path("a.xlsx"), bigSheet(20000));
    auto eager = readWorkbookFile(path("a.xlsx"));
    auto lazy = readWorkbookFile(path("a.xlsx"), SheetParsing::OnFirstUse);
    ASSERT_EQ(lazy->sheets.size(), 2u);
    EXPECT_TRUE(lazy->sheets[0]->parsePending);
    EXPECT_TRUE(lazy->sheets[1]->parsePending);
    EXPECT_EQ(lazy->sheets[1]->name, "明细");
    ensureSheetParsed(*lazy, *lazy->sheets[1]);  // the second sheet first: shared strings are the book's
    EXPECT_FALSE(lazy->sheets[1]->parsePending);
    EXPECT_TRUE(lazy->sheets[0]->parsePending);
    ensureAllSheetsParsed(*lazy);
    EXPECT_EQ(compare::bookDifferences(*eager, *lazy), std::vector<std::string>{});
}

// Only the first sheet is parsed before writing, so the second must reach b.xlsx from its pending
// state; reading b.xlsx back must equal an eager read of the source.
TEST_F(DeferredReading, SavingAWorkbookWithUnparsedSheetsKeepsThemWhole) {
    makeBook(path("a.xlsx"), bigSheet(300));
    auto lazy = readWorkbookFile(path("a.xlsx"), SheetParsing::OnFirstUse);
    ensureSheetParsed(*lazy, *lazy->sheets[0]);
    writeWorkbookFile(*lazy, path("b.xlsx"), FileFormat::Xlsx);
    auto back = readWorkbookFile(path("b.xlsx"));
    auto eager = readWorkbookFile(path("a.xlsx"));
    EXPECT_EQ(compare::bookDifferences(*eager, *back), std::vector<std::string>{});
}

// The second sheet's part is not well-formed XML (the row is never closed), so an eager read
// fails, while a lazy read still yields a book whose first sheet is usable: find(1, 2) is B1 =
// 12.5.
TEST_F(DeferredReading, ADamagedSheetNobodyUsesDoesNotStopTheInputAndFailsOnUseNamingTheFile) {
    makeBook(path("坏.xlsx"), "<worksheet><sheetData><row></sheetData>");
    EXPECT_THROW(readWorkbookFile(path("坏.xlsx")), EngineError);
    auto lazy = readWorkbookFile(path("坏.xlsx"), SheetParsing::OnFirstUse);
    ensureSheetParsed(*lazy, *lazy->sheets[0]);
    EXPECT_TRUE(lazy->sheets[0]->find(1, 2));
    // Each failed attempt must leave the sheet pending with no cells, so the second pass fails the
    // same way instead of finding half a sheet.
    for (int attempt = 0; attempt < 2; ++attempt) {  // nothing half-read is left behind
        try {
            ensureSheetParsed(*lazy, *lazy->sheets[1]);
            FAIL() << "a damaged sheet was read";
        } catch (const EngineError& e) {
            EXPECT_NE(e.description().find("坏.xlsx"), std::string::npos) << e.description();
        }
        EXPECT_TRUE(lazy->sheets[1]->parsePending);
        EXPECT_EQ(lazy->sheets[1]->cellCount(), 0u);
    }
}

// readStored returns the entry's compressed bytes with their recorded CRC. Inflating them with a
// limit of 1 << 30 rebuilds the part exactly, while a flipped CRC bit, bytes cut in half, or a
// limit of 1000 (far below the size of 2000 rows of XML) each throw.
TEST_F(DeferredReading, AStoredPartWithAWrongChecksumIsRefused) {
    makeBook(path("a.xlsx"), bigSheet(2000));
    ZipReader zip(path("a.xlsx"), "a.xlsx");
    StoredEntry part = zip.readStored("xl/worksheets/sheet2.xml");
    ASSERT_TRUE(part.deflated);
    std::string whole;
    inflateStoredEntry(part, 1u << 30, "sheet2", "a.xlsx", [&](const char* p, std::size_t n) { whole.append(p, n); });
    EXPECT_EQ(whole, bigSheet(2000));
    StoredEntry wrongCrc = part;
    wrongCrc.crc ^= 1;
    EXPECT_THROW(inflateStoredEntry(wrongCrc, 1u << 30, "sheet2", "a.xlsx", [](const char*, std::size_t) {}), EngineError);
    StoredEntry cut = part;
    cut.bytes.resize(cut.bytes.size() / 2);
    EXPECT_THROW(streamStoredEntry(cut, 1u << 30, "sheet2", "a.xlsx", [](const char*, std::size_t) {}), EngineError);
    EXPECT_THROW(inflateStoredEntry(part, 1000, "sheet2", "a.xlsx", [](const char*, std::size_t) {}), EngineError);
}

// Nine files, of which b4 is plain text. In the second block the third argument 2 selects
// sheets[1] (明细), the same sheet the name form selects in the third block.
TEST_F(DeferredReading, PrefetchHandsBooksOverInOrderWithTheirErrors) {
    std::vector<std::string> paths;
    for (int i = 0; i < 9; ++i) {
        paths.push_back(path("b" + std::to_string(i) + ".xlsx"));
        if (i == 4) {
            std::ofstream(paths.back()) << "not a workbook";
        } else {
            makeBook(paths.back(), bigSheet(10 + i));
        }
    }
    {
        WorkbookPrefetch ahead(paths, SheetParsing::OnFirstUse, 0, 2, 2);
        // A path that is not in the list gets no book.
        EXPECT_EQ(ahead.take(path("other.xlsx")), nullptr);
        for (int i = 0; i < 9; ++i) {
            if (i == 6) continue;  // one passed over: the next still comes
            if (i == 4) {
                // The read error of b4 is kept and thrown when that book is taken, and the later
                // books still arrive.
                EXPECT_THROW(ahead.take(paths[4]), EngineError);
                continue;
            }
            auto book = ahead.take(paths[static_cast<std::size_t>(i)]);
            ASSERT_TRUE(book);
            ensureAllSheetsParsed(*book);
            EXPECT_EQ(book->sheets[1]->rowCount(), 10 + i);
        }
        EXPECT_EQ(ahead.take(paths[0]), nullptr);  // taken already
    }
    // The run's sheet is parsed on the reading threads, the others are left; a damaged one is left
    // for the run to meet, with the error naming the file.
    makeBook(paths[4], "<worksheet><sheetData><row r=\"1\"></sheetData></worksheet>");
    {
        // b4 is now a valid package whose second sheet is broken, so reading it ahead succeeds and
        // only parsing that sheet fails.
        WorkbookPrefetch ahead(paths, SheetParsing::OnFirstUse, 2, 2, 2);
        auto book = ahead.take(paths[0]);
        ASSERT_TRUE(book);
        EXPECT_TRUE(book->sheets[0]->parsePending);
        EXPECT_FALSE(book->sheets[1]->parsePending);
        EXPECT_EQ(book->sheets[1]->rowCount(), 10);
        auto damaged = ahead.take(paths[4]);
        ASSERT_TRUE(damaged);
        // The damaged sheet is left pending instead of failing the read, and the error shows up
        // only when the sheet is parsed.
        EXPECT_TRUE(damaged->sheets[1]->parsePending);
        try {
            ensureSheetParsed(*damaged, *damaged->sheets[1]);
            ADD_FAILURE() << "a damaged sheet parsed";
        } catch (const EngineError& e) {
            EXPECT_NE(e.description().find("b4.xlsx"), std::string::npos) << e.description();
        }
    }
    // The run's sheet given by its name; a name no sheet has parses nothing.
    for (const auto& [name, parsed] : {std::pair{"明细", true}, std::pair{"汇总", false}}) {
        // 汇总 names no sheet, so both sheets stay pending; 明细 gets parsed ahead.
        WorkbookPrefetch ahead(paths, SheetParsing::OnFirstUse, std::string(name), 1, 1);
        auto book = ahead.take(paths[0]);
        ASSERT_TRUE(book);
        EXPECT_TRUE(book->sheets[0]->parsePending) << name;
        EXPECT_EQ(book->sheets[1]->parsePending, !parsed) << name;
    }
    // Stopped part-way, it waits for its threads and lets go of what it read.
    WorkbookPrefetch early(paths, SheetParsing::AllNow, 0, 2, 1);
    // Only the first of nine books is taken; the rest are still owned by `early` when it is
    // destroyed at the end of the test.
    EXPECT_TRUE(early.take(paths[0]));
}

}  // namespace

namespace {

// The file with the CRC of one entry changed in its local header and in the directory.
std::string withWrongCrc(std::string zip, const std::string& entry) {
    // Little-endian reads of the ZIP fields; u32 joins two u16 halves.
    auto u16 = [&](std::size_t at) { return static_cast<unsigned char>(zip[at]) | static_cast<unsigned char>(zip[at + 1]) << 8; };
    auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16; };
    // Walks central-directory headers: the name length is at +28 and the name at +46, the CRC at
    // +16, and the local header's offset at +42. Flipping one bit in both CRC copies keeps the two
    // records in agreement with each other but not with the data.
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        if (zip.compare(at + 46, u16(at + 28), entry) != 0) continue;
        zip[at + 16] ^= 1;
        zip[u32(at + 42) + 14] ^= 1;
    }
    return zip;
}

}  // namespace

// Two byte-identical copies of one corpus file are read. Adding a style to a must leave b's style
// table and contents as a fresh read of the source.
TEST_F(DeferredReading, WorkbooksOfOneTemplateShareWhatIsReadFromTheirPartsButNoneTakesTheOthersChanges) {
    LORVANE_SKIP_WITHOUT_CORPUS();
    const std::string source = (kCorpus / "xlsx/poi_Formatting.xlsx").string();
    std::string bytes;
    {
        std::ifstream in(source, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    for (const char* name : {"a.xlsx", "b.xlsx"}) std::ofstream(path(name), std::ios::binary) << bytes;
    auto a = readWorkbookFile(path("a.xlsx"));
    auto b = readWorkbookFile(path("b.xlsx"));
    // A copy of format 0 with bold flipped, so intern adds a format to a that did not exist
    // before.
    CellFormat bold = a->styles.at(0);
    bold.font.bold = !bold.font.bold;
    const std::size_t formats = b->styles.size();
    a->styles.intern(bold);
    EXPECT_EQ(b->styles.size(), formats);
    EXPECT_EQ(compare::bookDifferences(*readWorkbookFile(source), *b), std::vector<std::string>{});
    // Stored bytes seen before do not vouch for a part whose directory disagrees with them.
    for (const char* part : {"xl/styles.xml", "xl/theme/theme1.xml", "[Content_Types].xml"}) {
        std::ofstream(path("坏.xlsx"), std::ios::binary | std::ios::trunc) << withWrongCrc(bytes, part);
        EXPECT_THROW(readWorkbookFile(path("坏.xlsx")), EngineError) << part;
    }
}
