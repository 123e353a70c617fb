#pragma once
// The rules a sheet name follows, for every layer that makes or writes one: not empty, at most
// 31 characters of well-formed UTF-8, no control character, none of : \ / ? * [ ], no leading or
// trailing apostrophe. (Names equal but for letter case are the object model's concern.)
#include <string>
#include <string_view>

namespace lorvane {

constexpr int kMaxSheetNameChars = 31;

// Characters of a UTF-8 text (code points).
int charCount(std::string_view utf8);
// The first n characters of a UTF-8 text.
std::string truncateToChars(std::string_view utf8, int n);
// Whether a character is a control character (C0, DEL, C1), which no name may hold.
bool isControlCharacter(char32_t cp);
// Whether a sheet name may hold the character: no control character, none of : \ / ? * [ ],
// not U+FFFE or U+FFFF.
bool isSheetNameCharacter(char32_t cp);
// Empty when a workbook file can hold the name at all: not empty, well-formed UTF-8, no control
// character nor U+FFFE/U+FFFF (XML cannot carry them); otherwise what is wrong, in Chinese.
// Names read from other programs' files may break the other rules and are still written back.
std::string sheetNameTextProblem(std::string_view name);
// Empty when the name is allowed by itself; otherwise what is wrong with it, in Chinese.
std::string sheetNameProblem(std::string_view name);

}  // namespace lorvane
