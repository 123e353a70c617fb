// Error literals and ISO 8601 dates of worksheet cells.
#include <array>
#include <cctype>
#include <charconv>

#include "spreadsheet/AsciiText.h"

#include "base/CivilDates.h"
#include "spreadsheet/CellValueTexts.h"

namespace lorvane::sheet {

namespace {

struct ErrorLiteral {
    std::uint16_t code;
    std::string_view text;
};

// Codes follow the established object model's error numbers, newer errors included.
constexpr std::array<ErrorLiteral, 15> kErrors{{
    {2000, "#NULL!"}, {2007, "#DIV/0!"}, {2015, "#VALUE!"}, {2023, "#REF!"}, {2029, "#NAME?"},
    {2036, "#NUM!"}, {2042, "#N/A"}, {2043, "#GETTING_DATA"}, {2045, "#SPILL!"}, {2046, "#CONNECT!"},
    {2047, "#BLOCKED!"}, {2048, "#UNKNOWN!"}, {2049, "#FIELD!"}, {2050, "#CALC!"}, {2051, "#BUSY!"},
}};

}  // namespace

std::uint16_t errorCodeFromText(std::string_view text) {
    for (const auto& e : kErrors)
        if (equalsNoCase(e.text, text)) return e.code;
    return 2015;  // an unknown literal shows as #VALUE!
}

std::string_view errorTextFromCode(std::uint16_t code) {
    for (const auto& e : kErrors)
        if (e.code == code) return e.text;
    return "#VALUE!";
}

namespace {

bool readInt(std::string_view s, std::size_t& pos, std::size_t digits, int& out) {
    if (pos + digits > s.size()) return false;
    auto [p, ec] = std::from_chars(s.data() + pos, s.data() + pos + digits, out);
    if (ec != std::errc() || p != s.data() + pos + digits) return false;
    pos += digits;
    return true;
}

}  // namespace

bool isoDateToSerial(std::string_view s, double& serial) {
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    double frac = 0;
    if (!readInt(s, pos, 4, y) || pos >= s.size() || s[pos++] != '-' || !readInt(s, pos, 2, mo) || pos >= s.size() ||
        s[pos++] != '-' || !readInt(s, pos, 2, d))
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31) return false;
    if (pos < s.size() && (s[pos] == 'T' || s[pos] == ' ')) {
        ++pos;
        if (!readInt(s, pos, 2, h) || pos >= s.size() || s[pos++] != ':' || !readInt(s, pos, 2, mi)) return false;
        if (pos < s.size() && s[pos] == ':') {
            ++pos;
            if (!readInt(s, pos, 2, sec)) return false;
            if (pos < s.size() && s[pos] == '.') {
                std::size_t start = pos;
                ++pos;
                while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) ++pos;
                std::from_chars(s.data() + start, s.data() + pos, frac);
            }
        }
    }
    // Serial 1 is 1900-01-01; from March 1900 on the count includes the fictitious 1900-02-29.
    long days = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) - daysFromCivil(1899, 12, 30);
    // No serial names a day before 1900 (the last two days of 1899 carry times of day): such a
    // date is kept as its text rather than turned into 0.
    if (days < 0) return false;
    if (days < 61) days -= 1;
    if (days < 0) days = 0;
    serial = static_cast<double>(days) + (h * 3600 + mi * 60 + sec + frac) / 86400.0;
    return true;
}

}  // namespace lorvane::sheet
