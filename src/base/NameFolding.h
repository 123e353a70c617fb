#pragma once
// The one rule for names that compare regardless of letter case: sheet names, defined names and
// the sheet names inside formula references. Letters of ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and the full-width forms fold to lower case; everything else stands for itself.
#include <string>
#include <string_view>

namespace lorvane {

// The folded form of a name: equal for exactly the names namesEqualIgnoringCase() calls equal,
// so it can key a map.
std::string foldName(std::string_view name);

bool namesEqualIgnoringCase(std::string_view a, std::string_view b);

// The text without the blanks around it: spaces, tabs, line breaks, the full-width space and
// non-breaking spaces.
std::string_view trimBlanks(std::string_view text);

// A key as people type it, for lenient matching: blanks around it removed (the full-width space
// and non-breaking spaces too), full-width letters and digits as their half-width forms, letter
// case folded as for names. Equal for "Ａ１０１ " and "a101".
std::string foldTypedKey(std::string_view key);

}  // namespace lorvane
