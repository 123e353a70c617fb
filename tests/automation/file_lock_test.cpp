// Saving in place never writes over another program's work: locks beside the file (ours, other
// copies of this program, LibreOffice's, Office's) and changes on disk since the file was read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "automation/Application.h"
#include "automation/Workbook.h"
#include "automation/Worksheet.h"
#include "base/AutomationError.h"
#include "spreadsheet/FileLock.h"
#include "support/ScratchDir.h"

namespace lorvane {
namespace {

namespace fs = std::filesystem;

std::string hostName() {
    char buffer[256] = {};
    ::gethostname(buffer, sizeof buffer - 1);
    return buffer;
}

class FileLockTest : public ::testing::Test {
protected:
    testing::ScratchDir scratch{"file-lock"};
    std::string path = scratch.path("名单.xlsx");
    void SetUp() override {
        Application writer;
        Workbook* b = writer.Workbooks().Add();
        b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("原来")));
        b->SaveAs(path);
    }
    // Opens the file in a locking application, changes A1 and saves in place; the refusal's text or "".
    std::string changeAndSave(Application& app) {
        Workbook* b = app.Workbooks().Open(path);
        b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("改过")));
        try {
            b->Save();
            return "";
        } catch (const AutomationError& e) {
            return e.description();
        }
    }
};

TEST_F(FileLockTest, OurLockComesAndGoesWithTheWorkbook) {
    Application app;
    app.SetLocksFiles(true);
    Workbook* b = app.Workbooks().Open(path);
    const std::string lock = sheet::lockPathFor(path);
    ASSERT_TRUE(fs::exists(lock));
    EXPECT_FALSE(sheet::otherLockHolder(path));  // our own
    b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(1.0));
    b->Save();  // in place, twice: our own writes are no one else's
    b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(2.0));
    b->Save();
    b->Close(false);
    EXPECT_FALSE(fs::exists(lock));
}

TEST_F(FileLockTest, OtherProgramsLocksRefuseTheSaveInPlace) {
    struct Row {
        std::string file, text, holder;
    } rows[] = {
        {".~lock.名单.xlsx#", ",wangfang,otherhost,13.12.2026 09:00,file:///home/wangfang/.config/libreoffice/4;", "用户“wangfang”（otherhost）"},
        {".~lock.名单.xlsx#", ",me," + hostName() + ",13.12.2026 09:00,lorvane:1;", "另一个Lorvane办公助手"},
        {"~$名单.xlsx", "x", "另一个表格程序"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        std::ofstream(scratch.path(r.file)) << r.text;
        Application app;
        app.SetLocksFiles(true);
        const std::string refusal = changeAndSave(app);
        EXPECT_NE(refusal.find(r.holder), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("没有保存"), std::string::npos) << refusal;
        Application reader;
        EXPECT_EQ(reader.Workbooks().Open(path)->GetSheets().Item(1)->Cells(1, 1).Value().text(), "原来");
        // A copy elsewhere is the way out.
        EXPECT_NO_THROW(app.Workbooks().Item(1)->SaveAs(scratch.path("副本.xlsx")));
        fs::remove(scratch.path(r.file));
    }
}

TEST_F(FileLockTest, AStaleLockOfThisProgramIsTakenOver) {
    // A process number no process has: its program ended without removing the lock.
    std::ofstream(sheet::lockPathFor(path)) << ",me," << hostName() << ",13.12.2026 09:00,lorvane:2147483646;";
    Application app;
    app.SetLocksFiles(true);
    EXPECT_EQ(changeAndSave(app), "");
}

TEST_F(FileLockTest, AFileChangedOnDiskSinceItWasReadIsNotOverwritten) {
    Application app;
    Workbook* b = app.Workbooks().Open(path);
    {
        Application other;
        Workbook* o = other.Workbooks().Open(path);
        o->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("别处")));
        o->Save();
    }
    b->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(std::string("这里")));
    try {
        b->Save();
        ADD_FAILURE() << "saved over the other program's change";
    } catch (const AutomationError& e) {
        EXPECT_NE(e.description().find("已被其他程序修改"), std::string::npos) << e.description();
    }
    Application reader;
    EXPECT_EQ(reader.Workbooks().Open(path)->GetSheets().Item(1)->Cells(1, 1).Value().text(), "别处");

    // Saved here in the background, then in place again: still our own file.
    Application mine;
    mine.SetSaveInBackground(true);
    Workbook* m = mine.Workbooks().Open(path);
    m->SaveAs(scratch.path("后台.xlsx"));
    m->GetSheets().Item(1)->Cells(1, 1).SetValue(Variant(3.0));
    EXPECT_NO_THROW(m->Save());
}

}  // namespace
}  // namespace lorvane
