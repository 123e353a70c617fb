#include "spreadsheet/calc/FormulaTokens.h"

#include <cctype>
#include <cstdlib>

#include "base/CellAddress.h"
#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet::calc {

namespace {

bool isIdentChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}
bool isIdentStart(char c) { return isIdentChar(c) || c == '\\'; }

// The position after a bracketed group starting at `i`, nested groups and '-escapes included.
std::size_t skipBrackets(std::string_view s, std::size_t i) {
    int depth = 0;
    for (std::size_t j = i; j < s.size(); ++j) {
        if (s[j] == '\'' && j + 1 < s.size()) {
            ++j;
            continue;
        }
        if (s[j] == '[') ++depth;
        else if (s[j] == ']' && --depth == 0) return j + 1;
    }
    return s.size();
}

std::size_t identEnd(std::string_view s, std::size_t i) {
    std::size_t j = i;
    if (j < s.size() && s[j] == '\\') ++j;
    while (j < s.size() && isIdentChar(s[j])) ++j;
    return j;
}

// A quoted sheet name at i ('My sheet'), unescaped; returns the position after the closing quote.
std::size_t readQuoted(std::string_view s, std::size_t i, std::string& name) {
    std::size_t j = i + 1;
    while (j < s.size()) {
        if (s[j] == '\'') {
            if (j + 1 < s.size() && s[j + 1] == '\'') { name += '\''; j += 2; continue; }
            return j + 1;
        }
        name += s[j++];
    }
    return s.size();
}

const char* const kErrorLiterals[] = {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A",
                                      "#GETTING_DATA", "#SPILL!", "#CALC!"};

std::size_t errorLiteralAt(std::string_view s, std::size_t i, std::uint16_t& code) {
    for (const char* lit : kErrorLiterals) {
        std::string_view l(lit);
        if (s.size() - i >= l.size()) {
            bool same = true;
            for (std::size_t k = 0; k < l.size() && same; ++k)
                same = std::toupper(static_cast<unsigned char>(s[i + k])) == l[k];
            if (same) {
                code = errorFromName(l);
                return l.size();
            }
        }
    }
    return 0;
}

std::size_t numberEnd(std::string_view s, std::size_t i) {
    std::size_t j = i;
    while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    if (j < s.size() && s[j] == '.') {
        ++j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
    }
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        if (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) {
            while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
            j = k;
        }
    }
    return j;
}

}  // namespace

std::optional<RefEnd> readRefEnd(std::string_view s, std::size_t& pos) {
    RefEnd e;
    std::size_t p = pos;
    if (p < s.size() && s[p] == '$') { e.colAbs = true; ++p; }
    std::size_t letters = p;
    while (p < s.size() && std::isalpha(static_cast<unsigned char>(s[p])) && p - letters < 4) ++p;
    if (p > letters) {
        e.col = columnNumber(s.substr(letters, p - letters));
        if (e.col == 0) return std::nullopt;
    } else if (e.colAbs) {
        // "$7" is an absolute row.
        e.colAbs = false;
        e.rowAbs = true;
    }
    if (p < s.size() && s[p] == '$' && e.col) { e.rowAbs = true; ++p; }
    std::size_t digits = p;
    long row = 0;
    while (p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])) && p - digits < 8) row = row * 10 + (s[p++] - '0');
    if (p > digits) {
        if (row < 1 || row > kMaxRows) return std::nullopt;
        e.row = static_cast<int>(row);
    } else if (e.rowAbs && !e.col) {
        return std::nullopt;
    }
    if (!e.col && !e.row) return std::nullopt;
    if (p < s.size() && (isIdentChar(s[p]) || s[p] == '(' || s[p] == '$' || s[p] == '[')) return std::nullopt;
    pos = p;
    return e;
}

std::string refEndText(const RefEnd& e) {
    std::string out;
    if (e.col) {
        if (e.colAbs) out += '$';
        out += columnLetters(e.col);
    }
    if (e.row) {
        if (e.rowAbs) out += '$';
        out += std::to_string(e.row);
    }
    return out;
}

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    out.reserve(s.size() / 3 + 4);
    std::size_t i = 0;
    int braces = 0;
    bool external = false;  // the next token follows a "[1]" workbook index
    auto push = [&](TokenKind kind, std::size_t b, std::size_t e) -> Token& {
        Token& t = out.emplace_back();
        t.kind = kind;
        t.begin = b;
        t.end = e;
        t.refBegin = b;
        return t;
    };
    while (i < s.size()) {
        const char c = s[i];
        const bool afterIndex = external;
        external = false;
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
            std::size_t j = i;
            while (j < s.size() && (s[j] == ' ' || s[j] == '\n' || s[j] == '\r' || s[j] == '\t')) ++j;
            push(TokenKind::Space, i, j);
            i = j;
            continue;
        }
        if (c == '"') {
            std::string lit;
            std::size_t j = i + 1;
            while (j < s.size()) {
                if (s[j] == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') { lit += '"'; j += 2; continue; }
                    break;
                }
                lit += s[j++];
            }
            j = std::min(j + 1, s.size());
            push(TokenKind::Text, i, j).text = std::move(lit);
            i = j;
            continue;
        }
        if (c == '[') {
            std::size_t j = skipBrackets(s, i);
            // "[1]Sheet1!A1" names another workbook; "[Column]" or "[@Column]" a column of this table.
            std::size_t k = j;
            bool index = false;
            if (k < s.size() && s[k] == '\'') index = true;
            else if (k < s.size() && isIdentStart(s[k])) {
                std::size_t e = identEnd(s, k);
                index = e < s.size() && s[e] == '!';
            } else if (k < s.size() && s[k] == '!') {
                index = true;
            }
            if (index) {
                external = true;  // the index belongs to the reference or name that follows
            } else {
                Token& t = push(TokenKind::Table, i, j);
                t.brackets = std::string(s.substr(i, j - i));
            }
            i = j;
            continue;
        }
        // Optional sheet prefix: 'quoted name'!, Name!, Sheet1:Sheet3!
        std::string sheet, lastSheet;
        bool ext = afterIndex;
        std::size_t p = i;
        if (c == '\'') {
            std::string name;
            std::size_t j = readQuoted(s, i, name);
            if (j < s.size() && s[j] == '!') {
                p = j + 1;
                if (auto colon = name.find(':'); colon != std::string::npos && name.find(']') == std::string::npos) {
                    lastSheet = name.substr(colon + 1);
                    name.resize(colon);
                }
                if (name.find(']') != std::string::npos) ext = true;
                sheet = std::move(name);
                if (sheet.empty()) sheet = " ";
            } else {
                push(TokenKind::Other, i, j);
                i = j;
                continue;
            }
        } else if (isIdentStart(c)) {
            std::size_t j = identEnd(s, i);
            if (j < s.size() && s[j] == '!') {
                sheet = std::string(s.substr(i, j - i));
                p = j + 1;
            } else if (j < s.size() && s[j] == ':' && j + 1 < s.size() && isIdentStart(s[j + 1])) {
                std::size_t k = identEnd(s, j + 1);
                if (k < s.size() && s[k] == '!') {
                    sheet = std::string(s.substr(i, j - i));
                    lastSheet = std::string(s.substr(j + 1, k - j - 1));
                    p = k + 1;
                }
            }
        } else if (c == '!' && afterIndex) {
            p = i + 1;  // "[1]!Name": a name of another workbook
            sheet = " ";
        }
        std::size_t q = p;
        if (auto first = readRefEnd(s, q)) {
            std::optional<RefEnd> second;
            std::size_t r = q;
            if (r < s.size() && s[r] == ':') {
                ++r;
                if (auto sec = readRefEnd(s, r)) {
                    bool sameKind = (first->col != 0) == (sec->col != 0) && (first->row != 0) == (sec->row != 0);
                    if (sameKind) {
                        second = sec;
                        q = r;
                    }
                }
            }
            if ((first->col && first->row) || second) {
                Token& t = push(TokenKind::Ref, i, q);
                t.refBegin = p;
                t.sheet = std::move(sheet);
                t.lastSheet = std::move(lastSheet);
                t.external = ext && !t.sheet.empty();
                t.first = *first;
                t.second = second;
                i = q;
                continue;
            }
        }
        if (p < s.size() && s[p] == '#') {
            std::uint16_t code = 0;
            if (std::size_t n = errorLiteralAt(s, p, code)) {
                Token& t = push(TokenKind::Error, i, p + n);
                t.refBegin = p;
                t.sheet = std::move(sheet);
                t.error = code;
                i = p + n;
                continue;
            }
        }
        if (p < s.size() && isIdentStart(s[p]) &&
            !(std::isdigit(static_cast<unsigned char>(s[p])) && sheet.empty())) {
            std::size_t j = identEnd(s, p);
            std::string name(s.substr(p, j - p));
            if (j < s.size() && s[j] == '(' && sheet.empty()) {
                push(TokenKind::Function, i, j).text = std::move(name);
            } else if (j < s.size() && s[j] == '[' && sheet.empty()) {
                std::size_t k = skipBrackets(s, j);
                Token& t = push(TokenKind::Table, i, k);
                t.text = std::move(name);
                t.brackets = std::string(s.substr(j, k - j));
                j = k;
            } else {
                Token& t = push(TokenKind::Name, i, j);
                t.refBegin = p;
                t.text = std::move(name);
                t.sheet = std::move(sheet);
                t.external = ext;
            }
            i = j;
            continue;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) ||
            (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            std::size_t j = numberEnd(s, i);
            Token& t = push(TokenKind::Number, i, j);
            t.number = std::strtod(std::string(s.substr(i, j - i)).c_str(), nullptr);
            i = j;
            continue;
        }
        if (p != i) {  // a sheet prefix before nothing we know
            push(TokenKind::Other, i, p);
            i = p;
            continue;
        }
        switch (c) {
        case '(': push(TokenKind::Open, i, i + 1); break;
        case ')': push(TokenKind::Close, i, i + 1); break;
        case '{': ++braces; push(TokenKind::ArrayOpen, i, i + 1); break;
        case '}': --braces; push(TokenKind::ArrayClose, i, i + 1); break;
        case ',': push(TokenKind::Comma, i, i + 1); break;
        case ';': push(braces > 0 ? TokenKind::Semicolon : TokenKind::Comma, i, i + 1); break;
        case '<':
        case '>': {
            std::size_t n = (i + 1 < s.size() && (s[i + 1] == '=' || (c == '<' && s[i + 1] == '>'))) ? 2 : 1;
            push(TokenKind::Operator, i, i + n).text = std::string(s.substr(i, n));
            i += n;
            continue;
        }
        case '+': case '-': case '*': case '/': case '^': case '&': case '=': case '%': case ':':
            push(TokenKind::Operator, i, i + 1).text = std::string(1, c);
            break;
        default: {
            // One character we do not know, or a whole multi-byte one.
            std::size_t j = i + 1;
            while (j < s.size() && (static_cast<unsigned char>(s[j]) & 0xC0) == 0x80) ++j;
            push(TokenKind::Other, i, j);
            i = j;
            continue;
        }
        }
        ++i;
    }
    return out;
}

namespace {

// Moves the relative parts of a reference end; false when it falls off the sheet.
bool moveRefEnd(RefEnd& e, int rows, int cols) {
    if (e.row && !e.rowAbs) {
        e.row += rows;
        if (e.row < 1 || e.row > kMaxRows) return false;
    }
    if (e.col && !e.colAbs) {
        e.col += cols;
        if (e.col < 1 || e.col > kMaxColumns) return false;
    }
    return true;
}

}  // namespace

bool isMovedCopy(const std::vector<Token>& tokens, std::string_view text, int rows, int cols, std::string_view other,
                 std::string& scratch) {
    scratch.clear();
    std::size_t at = 0;
    for (const Token& t : tokens) {
        if (t.kind != TokenKind::Ref) continue;
        RefEnd first = t.first;
        if (!moveRefEnd(first, rows, cols)) return false;
        scratch.append(text.substr(at, t.refBegin - at));
        scratch += refEndText(first);
        if (t.second) {
            RefEnd second = *t.second;
            if (!moveRefEnd(second, rows, cols)) return false;
            scratch += ':';
            scratch += refEndText(second);
        }
        at = t.end;
        if (scratch.size() > other.size() || other.compare(0, scratch.size(), scratch) != 0) return false;
    }
    scratch.append(text.substr(at));
    return scratch == other;
}

}  // namespace lorvane::sheet::calc
