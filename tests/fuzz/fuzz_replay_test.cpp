// Every input kept under tests/fuzz/<target>/ once crashed, hung or broke a round trip in that
// fuzz target; each must now give an expected outcome. The harness tests check that the targets
// reach the engine: the fixed package the XML targets build must open and save, or the fuzzers
// would spend their time on a package the reader refuses anyway.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzTargets.h"

namespace fs = std::filesystem;
using namespace lorvane::fuzz;

namespace {

using Target = Outcome (*)(std::string_view);

struct Input {
    std::string target;
    fs::path file;
};

const std::vector<std::pair<std::string, Target>>& targets() {
    static const std::vector<std::pair<std::string, Target>> all = {
        {"package", runPackage},
        {"sheet_xml", runSheetXml},
        {"styles_xml", runStylesXml},
        {"shared_strings_xml", runSharedStringsXml},
        {"sheet_xml_expat", runSheetXmlAgainstExpat},
    };
    return all;
}

std::vector<Input> keptInputs() {
    std::vector<Input> out;
    for (const auto& [name, run] : targets()) {
        fs::path dir = fs::path(LORVANE_FUZZ_INPUTS) / name;
        std::error_code ec;
        if (!fs::is_directory(dir, ec)) continue;
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().extension() != ".md") files.push_back(e.path());
        std::sort(files.begin(), files.end());
        for (auto& f : files) out.push_back({name, f});
    }
    return out;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class FuzzReplay : public testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, GivesAnExpectedOutcome) {
    const Input& input = GetParam();
    Target run = nullptr;
    for (const auto& [name, t] : targets())
        if (name == input.target) run = t;
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(fs::is_regular_file(input.file)) << input.file << " is gone: rebuild to list the inputs again";
    std::string bytes = slurp(input.file);
    EXPECT_NO_THROW(run(bytes)) << input.file;
}

std::string testName(const testing::TestParamInfo<Input>& info) {
    std::string name = info.param.target + "_" + info.param.file.filename().string();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzReplay, testing::ValuesIn(keptInputs()), testName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzReplay);

TEST(FuzzHarness, FixedPackageOpensSavesAndReadsBack) {
    EXPECT_EQ(runSheetXml(kSheetXml), Outcome::RoundTripped);
    EXPECT_EQ(runStylesXml(kStylesXml), Outcome::RoundTripped);
    EXPECT_EQ(runSharedStringsXml(kSharedStringsXml), Outcome::RoundTripped);
    EXPECT_EQ(runPackage(buildPackage(kSheetXml, kStylesXml, kSharedStringsXml)), Outcome::RoundTripped);
}

// Cells as the scanner takes them whole and as it leaves them to the events, read both ways by
// the sheet target (whole, and a byte at a time): the same cells, or the same refusal.
TEST(FuzzHarness, CellsTakenWholeReadAsTheirEvents) {
    const struct {
        const char* row;
        Outcome outcome;
    } cases[] = {
        {R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"> a&#21326;&amp;b </t></is></c><c r="B1" t="inlineStr"><is><t>中文</t></is></c>)", Outcome::RoundTripped},
        {R"(<c r="A1" t="str"><f>"x"&amp;"&lt;"</f><v>x&lt;</v></c><c r='B1' s='3' t="s"><v>2</v></c><c r="C1"  s="1" ><v>1.5</v></c>)", Outcome::RoundTripped},
        {R"(<c r="A1" cm="1"><f t="array" ref="A1">SUM(B1:B2)</f><v>3</v></c><c r="B1" vm="1" t="e"><v>#VALUE!</v></c>)", Outcome::RoundTripped},
        {"<c r=\"A1\" t=\"inlineStr\"><is><t>one\ntwo\tx]y&#13;</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><t>a\r\nb</t></is></c>", Outcome::RoundTripped},
        {R"(<c r="A1" t="inlineStr"><is><r><t>rich</t></r></is></c><c r="B1"/><c r="C1" s="2"/><c r="D1"></c><c><v>1</v></c><c t="b"><v>0</v></c>)", Outcome::RoundTripped},
        {R"(<c r="A1"><v>1</v></c ><c r="B1"><v >2</v></c><c r="C1"><v>1</v><f>A1</f></c><extLst><c r="D1"><v>5</v></c></extLst>)", Outcome::RoundTripped},
        {R"(<c r="A1" s="1" s="2"><v>1</v></c>)", Outcome::Rejected},
        {R"(<c r="A1"><v>a]]>b</v></c>)", Outcome::Rejected},
        {R"(<c r="A1"><v>&#0;</v></c>)", Outcome::Rejected},
        {R"(<c r="XFE1"><v>1</v></c>)", Outcome::Rejected},
    };
    const std::string_view frame = kSheetXml;
    const std::size_t from = frame.find("<sheetData>") + 11, to = frame.find("</sheetData>");
    for (const auto& c : cases) {
        const std::string xml = std::string(frame.substr(0, from)) + "<row r=\"1\">" + c.row + "</row>" + std::string(frame.substr(to));
        Outcome got{};
        EXPECT_NO_THROW(got = runSheetXml(xml)) << c.row;
        EXPECT_EQ(got, c.outcome) << c.row;
    }
}

TEST(FuzzHarness, DamagedInputsAreRejectedNotFaults) {
    auto half = [](std::string_view xml) { return xml.substr(0, xml.size() / 2); };
    EXPECT_EQ(runSheetXml(half(kSheetXml)), Outcome::Rejected);
    EXPECT_EQ(runStylesXml(half(kStylesXml)), Outcome::Rejected);
    EXPECT_EQ(runSharedStringsXml(half(kSharedStringsXml)), Outcome::Rejected);
    std::string package = buildPackage(kSheetXml, kStylesXml, kSharedStringsXml);
    EXPECT_EQ(runPackage(std::string_view(package).substr(0, package.size() - 30)), Outcome::Rejected);
    EXPECT_EQ(runPackage(""), Outcome::Rejected);
    EXPECT_EQ(runPackage("PK\x03\x04 not really a zip"), Outcome::Rejected);
    // A compound file would go to LibreOffice; the package target leaves it alone.
    EXPECT_EQ(runPackage(std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(504, '\0')), Outcome::Skipped);
}

}  // namespace
