/*
 * Measures and cuts UTF-8 text by code points and checks sheet names. sheetNameTextProblem checks
 * only what a file can hold; sheetNameProblem runs it first and then adds the length,
 * reserved-character and apostrophe rules. Each check returns the first problem it finds, and an
 * empty string when there is none.
 */
#include "base/SheetNameRules.h"

#include "base/Utf8.h"

namespace lorvane {

// Each malformed byte counts as one character, because nextCodePoint yields such bytes one at a
// time.
int charCount(std::string_view utf8) {
    int n = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        nextCodePoint(utf8, i);
        ++n;
    }
    return n;
}

std::string truncateToChars(std::string_view utf8, int n) {
    std::size_t i = 0;
    // Stops at a code point boundary, so a well-formed sequence is never split; n of 0 or less
    // gives an empty text.
    for (int k = 0; k < n && i < utf8.size(); ++k) nextCodePoint(utf8, i);
    return std::string(utf8.substr(0, i));
}

// C0 is below 0x20, DEL is 0x7F and C1 runs from 0x80 to 0x9F.
bool isControlCharacter(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

namespace {
bool isReservedInSheetNames(char32_t cp) {
    return cp == ':' || cp == '\\' || cp == '/' || cp == '?' || cp == '*' || cp == '[' || cp == ']';
}
}  // namespace

bool isSheetNameCharacter(char32_t cp) {
    return !isControlCharacter(cp) && !isReservedInSheetNames(cp) && cp != 0xFFFE && cp != 0xFFFF;
}

std::string sheetNameTextProblem(std::string_view name) {
    if (name.empty()) return "工作表名称不能为空。";
    // Validity is checked before the loop, so the loop then only decodes well-formed sequences.
    if (!isValidUtf8(name)) return "工作表名称含有无法识别的字符（不是有效的 UTF-8 文字）。";
    for (std::size_t i = 0; i < name.size();) {
        const char32_t cp = nextCodePoint(name, i);
        if (isControlCharacter(cp)) return "工作表名称不能包含控制字符（如换行符、制表符）。";
        if (cp == 0xFFFE || cp == 0xFFFF) return "工作表名称含有无法识别的字符。";
    }
    return {};
}

std::string sheetNameProblem(std::string_view name) {
    if (std::string problem = sheetNameTextProblem(name); !problem.empty()) return problem;
    // The limit counts code points, not bytes: 31 CJK characters, 93 bytes, pass.
    if (charCount(name) > kMaxSheetNameChars) return "工作表名称不能超过31个字符。";
    for (std::size_t i = 0; i < name.size();)
        if (isReservedInSheetNames(nextCodePoint(name, i))) return "工作表名称不能包含下列字符： : \\ / ? * [ ]";
    // The name cannot be empty here, since the first check refused that, so front() and back() are
    // valid.
    if (name.front() == '\'' || name.back() == '\'') return "工作表名称不能以单引号开头或结尾。";
    return {};
}

}  // namespace lorvane
