#include <gtest/gtest.h>

#include "automation/CellValues.h"
#include "spreadsheet/BookData.h"
#include "spreadsheet/StringPool.h"

using lorvane::sheet::StringPool;

TEST(StringPool, RichTextsNeverStandInForPlainOnes) {
    StringPool pool;
    auto rich = pool.appendDistinct("合计");
    pool.setRich(rich, "<r><rPr><b/></rPr><t>合计</t></r>");
    auto plain = pool.intern("合计");
    EXPECT_NE(plain, rich);
    EXPECT_EQ(pool.rich(plain), nullptr);
    EXPECT_EQ(pool.intern("合计"), plain);
    EXPECT_EQ(pool.at(rich), "合计");
}

// A text read from a cell goes back into the same workbook at its old place in the pool; the
// remembered place is only ever a hint: a rich text's place, another workbook's or a copied
// pool's are not taken, and the value written is always the text itself.
TEST(StringPool, TextsWrittenBackKeepTheirPlaceOnlyWhereItHoldsThem) {
    using namespace lorvane;
    sheet::BookData book;
    sheet::SheetData& s = *book.sheets.emplace_back(std::make_unique<sheet::SheetData>());
    writeCell(book, s, 1, 1, Variant("部门"));
    const auto before = book.strings.size();
    Variant read = readCell(book, s, 1, 1);
    writeCell(book, s, 2, 1, read);
    EXPECT_EQ(book.strings.size(), before);
    EXPECT_EQ(s.find(2, 1)->text, s.find(1, 1)->text);

    auto rich = book.strings.appendDistinct("合计");
    book.strings.setRich(rich, "<r><rPr><b/></rPr><t>合计</t></r>");
    sheet::Cell& richCell = s.touch(3, 1);
    richCell.kind = sheet::CellKind::Text;
    richCell.text = rich;
    writeCell(book, s, 4, 1, readCell(book, s, 3, 1));
    EXPECT_NE(s.find(4, 1)->text, rich);
    EXPECT_EQ(book.strings.rich(s.find(4, 1)->text), nullptr);
    EXPECT_EQ(book.strings.at(s.find(4, 1)->text), "合计");

    sheet::BookData other;
    sheet::SheetData& t = *other.sheets.emplace_back(std::make_unique<sheet::SheetData>());
    writeCell(other, t, 1, 1, Variant("别的"));
    writeCell(other, t, 1, 2, read);  // index 0 there holds another text
    EXPECT_EQ(other.strings.at(t.find(1, 2)->text), "部门");

    sheet::StringPool copy = book.strings;
    EXPECT_NE(copy.tag(), book.strings.tag());
    std::uint32_t index;
    EXPECT_FALSE(read.pooledIn(copy.tag(), index));
    EXPECT_TRUE(read == Variant("部门"));  // the hint is no part of the value
}

// A long text is held once however many cells and values refer to it: values read from cells
// share it, and so does another workbook it is written into; a copy of a value, a rich text of
// the same letters and a text written fresh are still the same value.
TEST(StringPool, LongTextsAreSharedNotCopied) {
    using namespace lorvane;
    const std::string longText(1 << 20, 'x');
    sheet::BookData book;
    sheet::SheetData& s = *book.sheets.emplace_back(std::make_unique<sheet::SheetData>());
    writeCell(book, s, 1, 1, Variant(longText));
    std::vector<Variant> values;
    for (int i = 0; i < 100; ++i) values.push_back(readCell(book, s, 1, 1));
    const std::string* held = &values.front().text();
    for (const Variant& v : values) EXPECT_EQ(&v.text(), held);  // a hundred megabytes otherwise

    sheet::BookData other;
    sheet::SheetData& t = *other.sheets.emplace_back(std::make_unique<sheet::SheetData>());
    for (int r = 1; r <= 100; ++r) writeCell(other, t, r, 1, values[static_cast<std::size_t>(r - 1)]);
    EXPECT_EQ(other.strings.size(), 1u);
    EXPECT_EQ(&readCell(other, t, 100, 1).text(), held);

    Variant copy = values.front(), moved = std::move(values.back());
    EXPECT_TRUE(copy == Variant(longText));
    EXPECT_TRUE(moved == copy);
    EXPECT_EQ(other.strings.intern(longText), t.find(1, 1)->text);

    auto rich = book.strings.appendDistinct(longText);
    book.strings.setRich(rich, "<r><t>x</t></r>");
    sheet::Cell& richCell = s.touch(2, 1);
    richCell.kind = sheet::CellKind::Text;
    richCell.text = rich;
    writeCell(other, t, 101, 1, readCell(book, s, 2, 1));
    EXPECT_EQ(t.find(101, 1)->text, t.find(1, 1)->text);
    EXPECT_EQ(other.strings.rich(t.find(101, 1)->text), nullptr);
}
