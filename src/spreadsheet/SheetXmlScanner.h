#pragma once
// A streaming XML tokenizer for worksheet parts, the largest XML of a workbook. It reports the
// same events as XmlStream (names with their prefix, no namespace processing) and refuses what
// is not well-formed with the same messages, but decodes in its own buffer without per-event
// allocation. DTDs are refused outright, so only the five predefined entities exist.
//
// It follows expat where expat parts from the XML standard, so that a sheet is refused by both
// or by neither (fuzz/ScannerAgainstExpat.cpp checks it): the characters names may hold are
// expat's (no U+FEFF, none past U+FFFF); an XML declaration's version is any run of letters,
// digits, '.', '_' and '-'; lines end at LF, CR LF and a lone CR. The one deliberate
// difference: damage outside the root element (text, declarations or sections before or after
// it) is refused by both, but the scanner may name it otherwise than expat's prolog tokenizer
// does ("not well-formed" or "junk after document element" where expat says "syntax error").
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spreadsheet/XmlReader.h"

namespace lorvane::sheet {

// Text may come in pieces; a text between two tags that fits in one buffer comes whole.
class XmlScanner : public XmlEventParser {
public:
    explicit XmlScanner(std::string partName);
    ~XmlScanner() override;

    void feed(const char* data, std::size_t size) override;
    void finish() override;

    static constexpr int kWholeCellAttrs = 8;  // a tag of a cell with more comes as events

protected:
    // Cells as office programs write them, taken whole: while a handler asks for them, each such
    // <c> element comes through onWholeCell instead of its events, which costs a fraction of
    // them. Whole means: no prefix, attributes in quotes after single spaces, holding printable
    // ASCII without references; as children at most an <f>, then a <v> or an <is> holding one
    // <t>, with nothing between them; texts without CR. Any other cell, and a cell the buffer
    // ends inside, comes as events, so both ways read a cell alike.
    struct WholeText {
        const char *begin, *end;
        bool references;  // to be replaced by their characters
    };
    struct WholeCell {
        const char** attrs;         // name/value pairs of <c>, null-ended
        const char** formulaAttrs;  // the same of <f>
        WholeText formula, value, inlineText;
        bool hasFormula, hasValue, hasInline;
    };
    void takeWholeCells(bool on) { wholeCells_ = on; }
    virtual void onWholeCell(const WholeCell&) {}
    // Appends the text with its references replaced by their characters.
    static void appendWholeText(std::string& out, const WholeText& t);

private:
    struct AttrSpan {
        char *name, *nameEnd, *value, *valueEnd;
        bool decode;  // holds a reference or a tab/CR/LF to normalise
    };
    // Done: the token was handled; More: the buffer ends inside it.
    enum class Step { Done, More };

    void scan(bool final);
    bool wholeCell(char*& p, char* end);
    Step content(char*& p, char* end, bool final);
    Step text(char*& p, char* end, bool final);
    Step markup(char*& p, char* end, bool final);
    Step startTag(char*& p, char* end);
    Step attributeValue(AttrSpan& a, char*& q, char* end);
    void refuseDuplicateAttributes() const;
    void decodeAttributes();
    void openElement(char* name, char* nameEnd, bool selfClose);
    Step endTag(char*& p, char* end);
    Step comment(char*& p, char* end);
    Step cdata(char*& p, char* end);
    Step declaration(char*& p, char* end);
    Step pi(char*& p, char* end);
    char* requiredName(char* at, char* end) const;
    static bool xmlDeclOk(std::string_view pseudoAttrs);
    void emitText(const char* s, std::size_t n);
    void compact();
    [[noreturn]] void fail(const char* at, const char* what) const;
    [[noreturn]] void failCutOff(const char* p, const char* end, const char* unclosed) const;

    std::vector<char> buf_;
    std::size_t pos_ = 0;          // bytes of buf_ done with
    std::size_t waitFrom_ = 0;     // an unfinished token needs waitFor_ at or after this offset
    char waitFor_ = 0;
    std::uint64_t lines_ = 0;      // line ends in all the input so far
    bool afterCR_ = false;         // the input so far ends with a CR
    std::uint64_t dropped_ = 0;    // bytes dropped from buf_
    bool started_ = false;         // past the byte-order mark
    std::uint64_t declAt_ = 0;     // where an XML declaration may stand
    bool rootSeen_ = false;
    std::size_t textRun_ = 0;      // text since the latest tag
    std::string open_;             // names of the open elements, one after another
    std::vector<std::uint32_t> openEnds_;
    std::vector<AttrSpan> spans_;
    std::vector<const char*> attrs_;
    bool wholeCells_ = false;
    std::array<const char*, 2 * kWholeCellAttrs + 1> cellAttrs_{}, formulaAttrs_{};
};

}  // namespace lorvane::sheet
