/*
 * Scans a formula text once, left to right, choosing a reader by the character at the current
 * position: spaces, quoted text, bracketed groups, or operands. Each reader pushes Tokens that
 * record spans into the text and advances the shared position i_. Operands first pass through the
 * sheet-prefix reader, then are tried as reference, error literal, name, number and punctuation in
 * that order, so a prefix such as Sheet1! stays attached to what follows. A "[1]" workbook index
 * pushes no token; it only sets a flag that the next operand reads. isMovedCopy uses the spans of
 * the Ref tokens to rebuild the text with relative ends shifted, then compares the result with
 * another formula.
 */
#include "spreadsheet/calc/FormulaTokens.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

#include "base/CellAddress.h"
#include "spreadsheet/calc/Value.h"

namespace lorvane::sheet::calc {

namespace {

// Bytes of 0x80 and above count as identifier characters, so a multi-byte UTF-8 name stays in one
// piece, and '.' is allowed inside names.
bool isIdentChar(char c) {
    auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '.' || u >= 0x80;
}
// A backslash may start an identifier but not continue one; identEnd skips at most one leading
// backslash.
bool isIdentStart(char c) { return isIdentChar(c) || c == '\\'; }

// The position after a bracketed group starting at `i`, nested groups and '-escapes included.
std::size_t skipBrackets(std::string_view s, std::size_t i) {
    // Depth counts '[' and ']'. A quote skips the character after it, so an escaped bracket does
    // not change the depth. Example: "[a[b]]c" from 0 reaches depth 1, 2, 1, 0 and returns 6. An
    // unbalanced group returns s.size().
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
    // A doubled quote '' yields one quote in the name. An unterminated name runs to the end of the
    // text.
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
        // The text is upper-cased before comparing, so "#n/a" matches. Returns the literal's
        // length, or 0 when none matches. The caller must keep i within the text, or the unsigned
        // subtraction wraps.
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

// Digits, an optional fraction, then an exponent only when a digit follows it: "2e+x" ends after
// "2", while "1.5e-3" is read whole. No sign is read here.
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

// Accepts at most 4 column letters and 8 row digits; a row must lie in 1..kMaxRows. "$B$7" gives
// both parts absolute. "$7" is an absolute row alone.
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
    // A '$' before the row is consumed only after column letters. The case of no column was
    // settled above.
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
    // "$" or nothing at all is not a reference end.
    if (!e.col && !e.row) return std::nullopt;
    // A following identifier character, '(', '$' or '[' rejects the whole end. So "LOG10(" reads
    // letters and digits but is refused and is later read as a function, and "AB12C" becomes a
    // name.
    if (p < s.size() && (isIdentChar(s[p]) || s[p] == '(' || s[p] == '$' || s[p] == '[')) return std::nullopt;
    pos = p;
    return e;
}

// The inverse of readRefEnd: for column 3 absolute and row 12 relative, it writes '$', the column
// letters, then "12".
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

namespace {

bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// A sheet prefix read before a reference or name: 'quoted name'!, Name!, Sheet1:Sheet3!
struct SheetPrefix {
    std::string sheet, lastSheet;
    bool external = false;
    std::size_t end = 0;  // where the part after the prefix begins
};

class Tokenizer {
public:
    explicit Tokenizer(std::string_view s) : s_(s) { out_.reserve(s.size() / 2 + 4); }

    std::vector<Token> run() {
        while (i_ < s_.size()) {
            // The workbook-index flag is taken and cleared at each step, so it reaches only the
            // token read next. Even a space after "[1]" uses it up.
            const bool afterIndex = external_;
            external_ = false;
            const char c = s_[i_];
            if (isSpace(c)) readSpace();
            else if (c == '"') readText();
            else if (c == '[') readBracketed();
            else readOperand(afterIndex);
        }
        return std::move(out_);
    }

private:
    Token& push(TokenKind kind, std::size_t b, std::size_t e) {
        Token& t = out_.emplace_back();
        t.kind = kind;
        t.begin = b;
        t.end = e;
        // refBegin defaults to the token start; the readers that handle a sheet prefix move it
        // past that prefix.
        t.refBegin = b;
        return t;
    }

    void readSpace() {
        std::size_t j = i_;
        while (j < s_.size() && isSpace(s_[j])) ++j;
        push(TokenKind::Space, i_, j);
        i_ = j;
    }

    // "text" with "" for a quote inside.
    void readText() {
        std::string lit;
        std::size_t j = i_ + 1;
        while (j < s_.size()) {
            if (s_[j] == '"') {
                if (j + 1 < s_.size() && s_[j + 1] == '"') {
                    lit += '"';
                    j += 2;
                    continue;
                }
                break;
            }
            lit += s_[j++];
        }
        // Clamped because an unterminated literal leaves j at the end of the text.
        j = std::min(j + 1, s_.size());
        push(TokenKind::Text, i_, j).text = std::move(lit);
        i_ = j;
    }

    // "[1]Sheet1!A1" names another workbook; "[Column]" or "[@Column]" a column of this table.
    void readBracketed() {
        // A group is a workbook index when a quote, a '!', or an identifier ending in '!' follows
        // it ("[1]Sheet1!A1", "[1]!Name"). Otherwise it is a Table token holding the brackets as
        // written.
        const std::size_t j = skipBrackets(s_, i_);
        bool index = false;
        if (j < s_.size() && (s_[j] == '\'' || s_[j] == '!')) {
            index = true;
        } else if (j < s_.size() && isIdentStart(s_[j])) {
            std::size_t e = identEnd(s_, j);
            index = e < s_.size() && s_[e] == '!';
        }
        if (index) external_ = true;  // the index belongs to the reference or name that follows
        else push(TokenKind::Table, i_, j).brackets = std::string(s_.substr(i_, j - i_));
        i_ = j;
    }

    // False when what starts at i_ is a quoted name without '!' (taken as an Other token).
    bool readSheetPrefix(bool afterIndex, SheetPrefix& prefix) {
        const char c = s_[i_];
        prefix.external = afterIndex;
        prefix.end = i_;
        if (c == '\'') {
            std::string name;
            std::size_t j = readQuoted(s_, i_, name);
            if (j >= s_.size() || s_[j] != '!') {
                push(TokenKind::Other, i_, j);
                i_ = j;
                return false;
            }
            prefix.end = j + 1;
            // A colon in a quoted name splits a 3-D range 'Jan:Mar'! into first and last sheets.
            // It does not split when the name holds ']', which marks a workbook written inside the
            // quotes.
            if (auto colon = name.find(':'); colon != std::string::npos && name.find(']') == std::string::npos) {
                prefix.lastSheet = name.substr(colon + 1);
                name.resize(colon);
            }
            if (name.find(']') != std::string::npos) prefix.external = true;
            prefix.sheet = std::move(name);
            // An empty quoted sheet becomes " " because readName and readReference use a non-empty
            // sheet to tell that a prefix is present.
            if (prefix.sheet.empty()) prefix.sheet = " ";
        } else if (isIdentStart(c)) {
            std::size_t j = identEnd(s_, i_);
            if (j < s_.size() && s_[j] == '!') {
                prefix.sheet = std::string(s_.substr(i_, j - i_));
                prefix.end = j + 1;
            } else if (j < s_.size() && s_[j] == ':' && j + 1 < s_.size() && isIdentStart(s_[j + 1])) {
                std::size_t k = identEnd(s_, j + 1);
                if (k < s_.size() && s_[k] == '!') {
                    prefix.sheet = std::string(s_.substr(i_, j - i_));
                    prefix.lastSheet = std::string(s_.substr(j + 1, k - j - 1));
                    prefix.end = k + 1;
                }
            }
        } else if (c == '!' && afterIndex) {
            prefix.end = i_ + 1;  // "[1]!Name": a name of another workbook
            prefix.sheet = " ";
        }
        return true;
    }

    // What may follow a sheet prefix: a reference, an error, a name, a function; or a number or
    // punctuation when there is no prefix.
    void readOperand(bool afterIndex) {
        SheetPrefix prefix;
        if (!readSheetPrefix(afterIndex, prefix)) return;
        // References are tried before names so "A1" is not read as a name. readName refuses a
        // leading digit without a prefix, which lets "12" reach readNumber.
        if (readReference(prefix) || readErrorLiteral(prefix) || readName(prefix) || readNumber()) return;
        // A prefix was consumed but nothing known follows. The prefix alone becomes an Other
        // token, and the rest is read on the next step.
        if (prefix.end != i_) {  // a sheet prefix before nothing we know
            push(TokenKind::Other, i_, prefix.end);
            i_ = prefix.end;
            return;
        }
        readPunctuation();
    }

    // "A1", "$A$1:B2", "A:C", "3:5" after the prefix.
    bool readReference(SheetPrefix& prefix) {
        std::size_t q = prefix.end;
        auto first = readRefEnd(s_, q);
        if (!first) return false;
        std::optional<RefEnd> second;
        if (std::size_t r = q; r < s_.size() && s_[r] == ':') {
            ++r;
            if (auto sec = readRefEnd(s_, r)) {
                // The two ends must have the same shape: "A:C", "3:5" and "A1:B2" pair up. In
                // "A1:C" the second end is dropped, so A1 stands alone and ':' is read later as an
                // operator.
                const bool sameKind = (first->col != 0) == (sec->col != 0) && (first->row != 0) == (sec->row != 0);
                if (sameKind) {
                    second = sec;
                    q = r;
                }
            }
        }
        // A lone column or row is not a reference. It falls through to readName, so "A" becomes a
        // Name token.
        if (!(first->col && first->row) && !second) return false;
        Token& t = push(TokenKind::Ref, i_, q);
        t.refBegin = prefix.end;
        t.sheet = std::move(prefix.sheet);
        t.lastSheet = std::move(prefix.lastSheet);
        // A reference is marked external only when a sheet was also given.
        t.external = prefix.external && !t.sheet.empty();
        t.first = *first;
        t.second = second;
        i_ = q;
        return true;
    }

    bool readErrorLiteral(SheetPrefix& prefix) {
        const std::size_t p = prefix.end;
        if (p >= s_.size() || s_[p] != '#') return false;
        std::uint16_t code = 0;
        const std::size_t n = errorLiteralAt(s_, p, code);
        if (!n) return false;
        Token& t = push(TokenKind::Error, i_, p + n);
        t.refBegin = p;
        t.sheet = std::move(prefix.sheet);
        t.error = code;
        i_ = p + n;
        return true;
    }

    // A function name before '(', a table before '[', or a defined name.
    bool readName(SheetPrefix& prefix) {
        const std::size_t p = prefix.end;
        if (p >= s_.size() || !isIdentStart(s_[p]) || (isDigit(s_[p]) && prefix.sheet.empty())) return false;
        std::size_t j = identEnd(s_, p);
        std::string name(s_.substr(p, j - p));
        // After a sheet prefix, "Sheet1!F(" is read as a name, not a function call.
        if (j < s_.size() && s_[j] == '(' && prefix.sheet.empty()) {
            push(TokenKind::Function, i_, j).text = std::move(name);
        } else if (j < s_.size() && s_[j] == '[' && prefix.sheet.empty()) {
            std::size_t k = skipBrackets(s_, j);
            Token& t = push(TokenKind::Table, i_, k);
            t.text = std::move(name);
            t.brackets = std::string(s_.substr(j, k - j));
            j = k;
        } else {
            Token& t = push(TokenKind::Name, i_, j);
            t.refBegin = p;
            t.text = std::move(name);
            t.sheet = std::move(prefix.sheet);
            t.external = prefix.external;
        }
        i_ = j;
        return true;
    }

    bool readNumber() {
        const char c = s_[i_];
        // A leading '.' followed by a digit starts a number, as in ".5".
        if (!isDigit(c) && !(c == '.' && i_ + 1 < s_.size() && isDigit(s_[i_ + 1]))) return false;
        const std::size_t j = numberEnd(s_, i_);
        Token& t = push(TokenKind::Number, i_, j);
        // Read in place: the digits need no copy of their own.
        if (std::from_chars(s_.data() + i_, s_.data() + j, t.number).ec != std::errc{})
            t.number = std::strtod(std::string(s_.substr(i_, j - i_)).c_str(), nullptr);  // out of range: as strtod reads it
        i_ = j;
        return true;
    }

    void readPunctuation() {
        const char c = s_[i_];
        switch (c) {
        case '(': push(TokenKind::Open, i_, i_ + 1); break;
        case ')': push(TokenKind::Close, i_, i_ + 1); break;
        case '{': ++braces_; push(TokenKind::ArrayOpen, i_, i_ + 1); break;
        case '}': --braces_; push(TokenKind::ArrayClose, i_, i_ + 1); break;
        case ',': push(TokenKind::Comma, i_, i_ + 1); break;
        // Inside array braces ';' separates rows, as in {1,2;3,4}. Elsewhere it is read as an
        // argument separator, like ','.
        case ';': push(braces_ > 0 ? TokenKind::Semicolon : TokenKind::Comma, i_, i_ + 1); break;
        case '<':
        case '>': {
            // "<=", ">=" and "<>" are two-character operators; "><" is read as two separate
            // operators.
            std::size_t n = (i_ + 1 < s_.size() && (s_[i_ + 1] == '=' || (c == '<' && s_[i_ + 1] == '>'))) ? 2 : 1;
            push(TokenKind::Operator, i_, i_ + n).text = std::string(s_.substr(i_, n));
            i_ += n;
            return;
        }
        case '+': case '-': case '*': case '/': case '^': case '&': case '=': case '%': case ':':
            push(TokenKind::Operator, i_, i_ + 1).text = std::string(1, c);
            break;
        default: {
            // One character we do not know, or a whole multi-byte one.
            std::size_t j = i_ + 1;
            while (j < s_.size() && (static_cast<unsigned char>(s_[j]) & 0xC0) == 0x80) ++j;
            push(TokenKind::Other, i_, j);
            i_ = j;
            return;
        }
        }
        ++i_;
    }

    std::string_view s_;
    std::vector<Token> out_;
    std::size_t i_ = 0;
    int braces_ = 0;
    bool external_ = false;  // the next token follows a "[1]" workbook index
};

}  // namespace

std::vector<Token> tokenize(std::string_view s) { return Tokenizer(s).run(); }

namespace {

// Moves the relative parts of a reference end; false when it falls off the sheet.
bool moveRefEnd(RefEnd& e, int rows, int cols) {
    // Absolute parts and parts not given stay as they are. Moving row 1 by -1 gives 0, which is
    // off the sheet, so the result is false.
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

// Rebuilds `text` piece by piece. Text between references is copied verbatim, sheet prefixes and
// spacing included, and each reference span is written again after moving it. Example: "A1+$B$2"
// with rows = 1 gives "A2+$B$2".
bool isMovedCopy(const std::vector<Token>& tokens, std::string_view text, int rows, int cols, std::string_view other,
                 std::string& scratch) {
    scratch.clear();
    std::size_t at = 0;
    for (const Token& t : tokens) {
        if (t.kind != TokenKind::Ref) continue;
        RefEnd first = t.first;
        if (!moveRefEnd(first, rows, cols)) return false;
        // The copy runs up to refBegin, so a sheet prefix is kept exactly as written and only the
        // reference after it is rewritten.
        scratch.append(text.substr(at, t.refBegin - at));
        scratch += refEndText(first);
        if (t.second) {
            RefEnd second = *t.second;
            if (!moveRefEnd(second, rows, cols)) return false;
            scratch += ':';
            scratch += refEndText(second);
        }
        at = t.end;
        // Stops as soon as the text built so far is not a prefix of `other`, before rendering the
        // remaining references.
        if (scratch.size() > other.size() || other.compare(0, scratch.size(), scratch) != 0) return false;
    }
    scratch.append(text.substr(at));
    return scratch == other;
}

}  // namespace lorvane::sheet::calc
