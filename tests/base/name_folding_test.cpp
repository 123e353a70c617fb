// One folding rule for sheet names, defined names and the sheet names in formula references.
#include <gtest/gtest.h>

#include "automation/SheetNames.h"
#include "base/NameFolding.h"
#include "base/Utf8.h"
#include "spreadsheet/FormulaRefs.h"

namespace lorvane {
namespace {

TEST(NameFolding, OneRuleForEveryKindOfName) {
    struct Pair {
        const char* a;
        const char* b;
        bool equal;
    };
    const Pair pairs[] = {
        {"Sheet1", "SHEET1", true},   {"Über", "über", true},      {"ΔΕΛΤΑ", "δελτα", true},
        {"ПРИВЕТ", "привет", true},   {"ＡＢＣ", "ａｂｃ", true},  {"Łódź", "łódź", true},
        {"Ёж", "ёж", true},           {"销售部", "销售部", true},  {"销售部", "销售處", false},
        {"a", "b", false},            {"ab", "a", false},          {"ＡＢＣ", "ABC", false},
    };
    for (const Pair& p : pairs) {
        SCOPED_TRACE(std::string(p.a) + " / " + p.b);
        EXPECT_EQ(namesEqualIgnoringCase(p.a, p.b), p.equal);
        EXPECT_EQ(foldName(p.a) == foldName(p.b), p.equal);
        EXPECT_EQ(sheetNamesEqual(p.a, p.b), p.equal);
    }
}

// A formula naming a sheet in another letter case of a non-ASCII name follows the sheet.
TEST(NameFolding, FormulaReferencesFoldLikeSheetNames) {
    std::string formula = "SUM('ÜBERSICHT'!A1:A3)+Übersicht!B2";
    EXPECT_TRUE(sheet::renameSheetReferences(formula, "übersicht", "汇总"));
    EXPECT_EQ(formula, "SUM(汇总!A1:A3)+汇总!B2");
    std::string shifted = "'ΔΕΛΤΑ'!A5";
    EXPECT_TRUE(sheet::shiftReferences(shifted, "δελτα", false, sheet::Axis::Rows, 2, 1));
    EXPECT_EQ(shifted, "'ΔΕΛΤΑ'!A6");
}

// A user's text echoed in a message is cut to a readable length at a character boundary.
TEST(EchoedText, LongTextsAreCutAtACharacterWithAnEllipsis) {
    EXPECT_EQ(echoedText("销售部"), "销售部");
    EXPECT_EQ(echoedText(std::string(50, 'k')), std::string(50, 'k'));
    EXPECT_EQ(echoedText(std::string(2'000'000, 'k')), std::string(49, 'k') + "…");
    std::string chinese;
    for (int i = 0; i < 60; ++i) chinese += "键";
    const std::string cut = echoedText(chinese, 10);
    EXPECT_EQ(cut, chinese.substr(0, 9 * 3) + "…");
    EXPECT_TRUE(isValidUtf8(cut));
}

// Keys as typed: blanks of every width around them go, full-width letters and digits become
// half-width, case folds; blanks inside, other full-width signs and bytes that are no
// character stay.
TEST(FoldTypedKey, BlanksWidthAndCase) {
    const std::pair<std::string, std::string> cases[] = {
        {"\u3000 Ａ１０１\u00a0\t", "a101"},
        {"Zhang San", "zhang san"},
        {"ｚｈａｎｇ\u3000ｓａｎ", "zhang\u3000san"},
        {"张三", "张三"},
        {"ＡＢ－１", "ab－1"},
        {" \u3000 ", ""},
        {"a\xff ", "a\xff"},
    };
    for (const auto& [typed, folded] : cases) EXPECT_EQ(foldTypedKey(typed), folded) << typed;
    EXPECT_EQ(trimBlanks("\u202f 金额 \u2007"), "金额");
}

}  // namespace
}  // namespace lorvane
