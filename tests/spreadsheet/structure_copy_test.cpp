// Sheet copies and format pastes carry the conditional formats and validations of what they
// copy; a copied table becomes a table of its own (new name, id, part), and a copied sheet's
// drawings and comments parts of its own. The workbooks are tests/spreadsheet/structure/
// features.xlsx and objects.xlsx.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "StructureBookTest.h"
#include "automation/Application.h"
#include "automation/Constants.h"
#include "automation/CreateObject.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/LegacyXls.h"
#include "spreadsheet/Package.h"
#include "spreadsheet/WorkbookFile.h"
#include "spreadsheet/ZipArchive.h"
#include "support/Texts.h"

using namespace lorvane;

namespace {


using Parts = std::map<std::string, std::string>;

using lorvane::testing::has;

int occurrences(const std::string& text, const std::string& piece) {
    int n = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

class StructureCopy : public lorvane::testing::StructureBookTest {
protected:

    Parts saved(Workbook* wb, const std::string& name) {
        std::string path = (std::filesystem::path(dir.path()) / name).string();
        wb->SaveAs(path, 51);
        sheet::ZipReader zip(path, name);
        Parts parts;
        for (const std::string& n : zip.names()) parts[n] = zip.read(n);
        EXPECT_NO_THROW(sheet::readWorkbookFile(path));
        return parts;
    }

    // The part of the sheet named `sheetName`, through the workbook and its relationships.
    static std::string sheetPart(const Parts& parts, const std::string& sheetName) {
        std::smatch m;
        const std::string& wb = parts.at("xl/workbook.xml");
        std::string quoted;
        for (char c : sheetName) {
            if (std::string_view("()[]{}.*+?^$|\\").find(c) != std::string_view::npos) quoted += '\\';
            quoted += c;
        }
        std::regex sheetRe("<sheet name=\"" + quoted + "\" sheetId=\"[0-9]+\"[^>]* r:id=\"([^\"]+)\"");
        if (!std::regex_search(wb, m, sheetRe)) return "";
        std::string rid = m[1];
        const std::string& rels = parts.at("xl/_rels/workbook.xml.rels");
        std::regex relRe("<Relationship Id=\"" + rid + "\"[^>]* Target=\"([^\"]+)\"");
        if (!std::regex_search(rels, m, relRe)) return "";
        std::string target = m[1];
        if (target.rfind("/", 0) == 0) return target.substr(1);
        return "xl/" + target;
    }

    // Every table part with its sheet, checked for a relationship and a content type each.
    static std::vector<std::string> tableParts(const Parts& parts) {
        std::vector<std::string> tables;
        for (const auto& [name, data] : parts)
            if (name.rfind("xl/tables/", 0) == 0 && name.find("_rels") == std::string::npos) tables.push_back(name);
        for (const std::string& t : tables) {
            EXPECT_TRUE(has(parts.at("[Content_Types].xml"), "/" + t + "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml\""))
                << t;
            int referenced = 0;
            std::string file = t.substr(t.rfind('/') + 1);
            for (const auto& [name, data] : parts)
                if (name.rfind("xl/worksheets/_rels/", 0) == 0) referenced += occurrences(data, "tables/" + file + "\"");
            EXPECT_EQ(referenced, 1) << t << " is the table of exactly one sheet";
        }
        return tables;
    }
};

std::string attrOf(const std::string& xml, const std::string& attr) {
    std::smatch m;
    std::regex re(" " + attr + "=\"([^\"]*)\"");
    return std::regex_search(xml, m, re) ? std::string(m[1]) : "";
}

TEST_F(StructureCopy, ASheetCopiedWithinTheWorkbookKeepsFormatsValidationsAndItsOwnTable) {
    Worksheet* copy = sheetNamed("数据")->CopyAfter(sheetNamed("汇总"));
    Worksheet* tableCopy = sheetNamed("表格")->CopyBefore(sheetNamed("数据"));
    EXPECT_EQ(copy->Name(), "数据 (2)");
    Parts parts = saved(book, "within.xlsx");
    const std::string& s = parts[sheetPart(parts, "数据 (2)")];
    EXPECT_TRUE(has(s, "sqref=\"C2:C11\"")) << s;
    EXPECT_TRUE(has(s, "sqref=\"A2:A5 D2:D5\""));
    EXPECT_TRUE(has(s, "<formula1>列表!$A$1:$A$3</formula1>"));
    EXPECT_TRUE(has(s, "<dataValidations count=\"3\">"));

    std::vector<std::string> tables = tableParts(parts);
    ASSERT_EQ(tables.size(), 2u);
    std::string a = parts[tables[0]], b = parts[tables[1]];
    EXPECT_NE(attrOf(a, "name"), attrOf(b, "name"));
    EXPECT_NE(attrOf(a, "displayName"), attrOf(b, "displayName"));
    EXPECT_NE(attrOf(a, "id"), attrOf(b, "id"));
    EXPECT_TRUE(has(a + b, "displayName=\"物品表\"")) << "the original keeps its name";
    EXPECT_TRUE(has(a, "ref=\"A1:D6\"") && has(b, "ref=\"A1:D6\""));
    const std::string& ts = parts[sheetPart(parts, tableCopy->Name())];
    EXPECT_TRUE(has(ts, "<tableParts count=\"1\">")) << ts;
}

TEST_F(StructureCopy, ASheetCopiedIntoANewWorkbookKeepsItsFormatsWithTheirLooks) {
    Workbook* fresh = sheetNamed("数据")->Copy();
    Parts parts = saved(fresh, "fresh.xlsx");
    const std::string& s = parts[sheetPart(parts, "数据")];
    EXPECT_TRUE(has(s, "sqref=\"E2:E11\"")) << s;
    EXPECT_TRUE(has(s, "sqref=\"A2:A5 D2:D5\""));
    EXPECT_TRUE(has(s, "<dataValidations count=\"3\">"));
    // Each rule's differential format is in the new workbook's styles.
    const std::string& styles = parts["xl/styles.xml"];
    std::smatch m;
    ASSERT_TRUE(std::regex_search(styles, m, std::regex("<dxfs count=\"([0-9]+)\"")));
    int dxfs = std::stoi(m[1]);
    EXPECT_EQ(occurrences(styles, "<dxf>"), dxfs);
    std::regex dxfId("dxfId=\"([0-9]+)\"");
    int rules = 0;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), dxfId); it != std::sregex_iterator(); ++it, ++rules)
        EXPECT_LT(std::stoi((*it)[1]), dxfs);
    EXPECT_EQ(rules, 2);
    EXPECT_TRUE(has(styles, "FFC7CE")) << styles;

    Workbook* tables = sheetNamed("表格")->Copy();
    Parts tp = saved(tables, "table.xlsx");
    ASSERT_EQ(tableParts(tp).size(), 1u);
    EXPECT_TRUE(has(tp[tableParts(tp)[0]], "ref=\"A1:D6\""));
}

// Copying twice into the same workbook, and again from the copy: every name stays unique.
TEST_F(StructureCopy, RepeatedTableCopiesGetDistinctNames) {
    Worksheet* first = sheetNamed("表格")->CopyAfter(sheetNamed("表格"));
    first->CopyAfter(first);
    sheetNamed("表格")->CopyAfter(first);
    Parts parts = saved(book, "many.xlsx");
    std::vector<std::string> tables = tableParts(parts);
    ASSERT_EQ(tables.size(), 4u);
    std::set<std::string> names, ids;
    for (const std::string& t : tables) {
        names.insert(attrOf(parts[t], "displayName"));
        ids.insert(attrOf(parts[t], "id"));
    }
    EXPECT_EQ(names.size(), 4u);
    EXPECT_EQ(ids.size(), 4u);
    // Saved again, nothing doubles.
    Parts again = saved(book, "many2.xlsx");
    EXPECT_EQ(tableParts(again).size(), 4u);
}

// Table names and defined names share one name space.
TEST_F(StructureCopy, ACopiedTableAvoidsTheNamesOfDefinedNames) {
    sheet::DefinedName taken;
    taken.name = "物品表_2";
    taken.formula = "'数据'!$A$1";
    book->data().names.push_back(taken);
    sheetNamed("表格")->CopyAfter(sheetNamed("表格"));
    Parts parts = saved(book, "names.xlsx");
    std::set<std::string> names;
    for (const std::string& t : tableParts(parts)) names.insert(attrOf(parts[t], "displayName"));
    EXPECT_EQ(names, (std::set<std::string>{"物品表", "物品表_3"}));
}

// A copied table follows column deletes of its copy, the original stays as it was.
TEST_F(StructureCopy, ACopiedTableFollowsEditsOfItsCopy) {
    Worksheet* copy = sheetNamed("表格")->CopyAfter(sheetNamed("表格"));
    copy->Columns(2).Delete();
    Parts parts = saved(book, "edited.xlsx");
    std::vector<std::string> tables = tableParts(parts);
    ASSERT_EQ(tables.size(), 2u);
    int narrowed = 0;
    for (const std::string& t : tables) {
        if (has(parts[t], "ref=\"A1:C6\"")) {
            ++narrowed;
            EXPECT_FALSE(has(parts[t], "名称"));
            EXPECT_TRUE(has(parts[t], "<tableColumns count=\"3\">"));
        } else {
            EXPECT_TRUE(has(parts[t], "ref=\"A1:D6\""));
        }
    }
    EXPECT_EQ(narrowed, 1);
    // Deleting the whole copied table removes only the copy's.
    copy->Rows(1).Resize(6, 1).EntireRow().Delete();
    EXPECT_EQ(tableParts(saved(book, "gone.xlsx")).size(), 1u);
}

// Format pastes (how the extraction and the summaries copy a sheet's looks) carry the formats'
// rules and the validations of the copied cells, into another workbook too.
TEST_F(StructureCopy, PastedFormatsCarryRulesAndValidations) {
    Workbook* target = app->Workbooks().Add();
    Worksheet* ws = target->Worksheets().Item(1);
    sheetNamed("数据")->Cells().Copy();
    ws->GetRange("A1").PasteSpecial(xlPasteFormats);
    Parts parts = saved(target, "pasted.xlsx");
    const std::string& s = parts[sheetPart(parts, ws->Name())];
    EXPECT_TRUE(has(s, "sqref=\"C2:C11\"")) << s;
    EXPECT_TRUE(has(s, "sqref=\"A2:A5 D2:D5\""));
    EXPECT_TRUE(has(s, "<dataValidations count=\"3\">"));
    EXPECT_TRUE(has(parts["xl/styles.xml"], "FFC7CE"));

    // A block pasted elsewhere: only the rules over it, moved with it.
    Worksheet* other = target->Worksheets().Add();
    sheetNamed("数据")->GetRange("C2:D5").Copy();
    other->GetRange("B10").PasteSpecial(xlPasteFormats);
    Parts p2 = saved(target, "block.xlsx");
    const std::string& o = p2[sheetPart(p2, other->Name())];
    EXPECT_TRUE(has(o, "sqref=\"B10:B13\"")) << o;  // the colour scale on C, cut to the block
    EXPECT_TRUE(has(o, "sqref=\"C10:C13\""));       // the D part of the multi-area rule
    EXPECT_FALSE(has(o, "E2"));
    EXPECT_TRUE(has(o, "<dataValidations count=\"1\">"));  // only the whole-number rule on C
    // Pasting the same rules again brings no second copy of their formats.
    sheetNamed("数据")->Cells().Copy();
    target->Worksheets().Add()->GetRange("A1").PasteSpecial(xlPasteFormats);
    EXPECT_EQ(occurrences(saved(target, "again.xlsx")["xl/styles.xml"], "<dxf>"), occurrences(p2["xl/styles.xml"], "<dxf>"));
}

// objects.xlsx: a payroll with a picture at F1, a chart at G3 over C3:C8, comments on C4 and B6,
// a conditional format on C3:C8 and a validation list on A3:A8.
class ObjectsCopy : public StructureCopy {
protected:
    Workbook* objects = nullptr;
    void SetUp() override {
        StructureCopy::SetUp();
        objects = app->Workbooks().Open((lorvane::testing::kStructureBooks / "objects.xlsx").string());
    }

    // The part related to `part` by a relationship of type `type` (its last segment).
    static std::string related(const Parts& parts, const std::string& part, const std::string& type) {
        auto rels = parts.find(sheet::relsPathFor(part));
        if (rels == parts.end()) return "";
        for (const sheet::Relationship& r : sheet::parseRelationships(rels->second, rels->first))
            if (!r.external && sheet::relTypeIs(r.type, type)) return sheet::resolveTarget(part, r.target);
        return "";
    }

    // Every part of a saved package has a content type.
    static void expectTyped(const Parts& parts) {
        sheet::ContentTypes ct = sheet::parseContentTypes(parts.at("[Content_Types].xml"));
        for (const auto& [name, data] : parts)
            if (name != "[Content_Types].xml") EXPECT_FALSE(ct.typeOf(name).empty()) << name;
    }
};

// A sheet copied into a new workbook and trimmed, as the extraction by deleting columns and the
// totals make theirs: its picture, chart and comments come along as parts of its own, follow
// the deleted column, and the chart plots the copy; the source keeps its own.
TEST_F(ObjectsCopy, ACopyIntoANewWorkbookKeepsItsPictureChartAndComments) {
    Workbook* fresh = objects->Worksheets().Item("总表")->Copy();
    Worksheet* ws = fresh->Worksheets().Item(1);
    ws->SetName("总表提取表");
    ws->Columns(2).Delete();
    Parts parts = saved(fresh, "copy.xlsx");
    expectTyped(parts);
    const std::string sheetName = sheetPart(parts, "总表提取表");
    const std::string drawing = related(parts, sheetName, "drawing");
    ASSERT_TRUE(parts.count(drawing)) << drawing;
    const std::string& d = parts[drawing];
    EXPECT_TRUE(has(d, "<col>4</col>")) << d;  // the picture: F1 -> E1
    EXPECT_TRUE(has(d, "<col>5</col>"));        // the chart: G3 -> F3
    const std::string image = related(parts, drawing, "image"), chart = related(parts, drawing, "chart");
    EXPECT_TRUE(parts.count(image)) << image;
    ASSERT_TRUE(parts.count(chart)) << chart;
    EXPECT_TRUE(has(parts[chart], "总表提取表!$B$3:$B$8")) << parts[chart];
    EXPECT_FALSE(has(parts[chart], "'总表'!"));
    const std::string comments = related(parts, sheetName, "comments");
    ASSERT_TRUE(parts.count(comments)) << comments;
    EXPECT_TRUE(has(parts[comments], "ref=\"B4\"")) << parts[comments];
    EXPECT_FALSE(has(parts[comments], "新员工"));  // its column went
    EXPECT_TRUE(parts.count(related(parts, sheetName, "vmlDrawing")));
    EXPECT_TRUE(has(parts[sheetName], "<legacyDrawing"));

    Parts source = saved(objects, "source.xlsx");
    const std::string own = sheetPart(source, "总表");
    EXPECT_TRUE(has(source[related(source, own, "comments")], "新员工"));
    EXPECT_TRUE(has(source[related(source, related(source, own, "drawing"), "chart")], "'总表'!$C$3:$C$8"));
}

// Within the workbook the copy gets parts of its own beside the original's; a renamed sheet's
// charts follow its name.
TEST_F(ObjectsCopy, ACopyWithinTheWorkbookHasPartsOfItsOwn) {
    Worksheet* copy = objects->Worksheets().Item("总表")->CopyAfter(objects->Worksheets().Item("总表"));
    copy->Rows(3).Delete();
    objects->Worksheets().Item("总表")->SetName("工资");
    Parts parts = saved(objects, "within.xlsx");
    expectTyped(parts);
    const std::string a = sheetPart(parts, "工资"), b = sheetPart(parts, "总表 (2)");
    for (const char* type : {"drawing", "comments", "vmlDrawing"}) {
        EXPECT_TRUE(parts.count(related(parts, b, type))) << type;
        EXPECT_NE(related(parts, a, type), related(parts, b, type)) << type;
    }
    EXPECT_TRUE(has(parts[related(parts, b, "comments")], "ref=\"C3\""));
    EXPECT_TRUE(has(parts[related(parts, a, "comments")], "ref=\"C4\""));
    EXPECT_TRUE(has(parts[related(parts, related(parts, b, "drawing"), "chart")], "'总表 (2)'!$C$3:$C$7"));
    EXPECT_TRUE(has(parts[related(parts, related(parts, a, "drawing"), "chart")], "工资!$C$3:$C$8"));
}

// The split's trimmed copy of a master's formats keeps the rules over the rows it keeps.
TEST_F(ObjectsCopy, TrimmedFormatsKeepTheirRules) {
    Worksheet* trimmed = objects->Worksheets().Add();
    trimmed->PasteFormatsLeavingOutRows(*objects->Worksheets().Item("总表"), 5, 2);
    Parts parts = saved(objects, "trimmed.xlsx");
    const std::string& s = parts[sheetPart(parts, trimmed->Name())];
    EXPECT_TRUE(has(s, "sqref=\"C3:C6\"")) << s;
    EXPECT_TRUE(has(s, "sqref=\"A3:A6\""));
}

}  // namespace
