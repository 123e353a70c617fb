/*
 * Turns a formula's token list into a flat expression tree, where nodes, child lists, strings,
 * reference specs and array constants sit in vectors of one Expr and point to each other by index.
 * A recursive-descent Parser goes down the precedence levels from comparison to primary, and each
 * level calls the next tighter one for its operands. Any syntax error is thrown and caught in
 * run(), which replaces everything built so far with an invalid Expr. References are stored as
 * offsets from the formula's cell unless absolute, so RefSpec::resolve can rebuild rectangles at
 * any cell and shareKey gives equal keys to formulas that differ only by where they sit.
 */
#include "spreadsheet/calc/FormulaParser.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

#include "base/CellAddress.h"
#include "base/NameFolding.h"
#include "spreadsheet/calc/Functions.h"

namespace lorvane::sheet::calc {

// Fills out even when it returns false, so callers must check the result before using the
// rectangle. Example: a relative row1 of -1 resolved at row 5 gives row 4, while an absolute row1
// of 7 stays 7.
bool RefSpec::resolve(int row, int col, CellRect& out) const {
    auto place = [](std::int32_t v, bool abs, int at) { return abs ? v : at + v; };
    if (flags & kWholeColumns) {
        out.row1 = 1;
        out.row2 = kMaxRows;
    } else {
        out.row1 = place(row1, flags & kRow1Abs, row);
        out.row2 = place(row2, flags & kRow2Abs, row);
    }
    if (flags & kWholeRows) {
        out.col1 = 1;
        out.col2 = kMaxColumns;
    } else {
        out.col1 = place(col1, flags & kCol1Abs, col);
        out.col2 = place(col2, flags & kCol2Abs, col);
    }
    // Ends are ordered here, so a reference written bottom-to-top still gives row1 <= row2 and
    // col1 <= col2.
    if (out.row1 > out.row2) std::swap(out.row1, out.row2);
    if (out.col1 > out.col2) std::swap(out.col1, out.col2);
    return out.row1 >= 1 && out.row2 <= kMaxRows && out.col1 >= 1 && out.col2 <= kMaxColumns;
}

namespace {

// A single-cell token has no second end, so both ends of the spec come from the first one.
// Whole-column and whole-row flags are set only from the first end's missing row or column.
// Example: B3 at row 5, column 3, written relative, gives row1 = 3 - 5 = -2 and col1 = 2 - 3 = -1.
RefSpec specOf(const Token& t, int row, int col) {
    RefSpec r;
    const RefEnd a = t.first;
    const RefEnd b = t.second ? *t.second : t.first;
    if (!a.row) r.flags |= kWholeColumns;
    if (!a.col) r.flags |= kWholeRows;
    if (a.rowAbs) r.flags |= kRow1Abs;
    if (a.colAbs) r.flags |= kCol1Abs;
    if (b.rowAbs) r.flags |= kRow2Abs;
    if (b.colAbs) r.flags |= kCol2Abs;
    if (t.external) r.flags |= kExternal;
    r.row1 = a.rowAbs ? a.row : a.row - row;
    r.col1 = a.colAbs ? a.col : a.col - col;
    r.row2 = b.rowAbs ? b.row : b.row - row;
    r.col2 = b.colAbs ? b.col : b.col - col;
    return r;
}

class Parser {
public:
    // Keeps pointers into tokens, so that vector must outlive the parser, which parseFormula
    // ensures by calling run() right away.
    Parser(const std::vector<Token>& tokens, int row, int col) : row_(row), col_(col) {
        for (const Token& t : tokens) toks_.push_back(&t);
        e_ = std::make_shared<Expr>();
    }

    std::shared_ptr<const Expr> run() {
        try {
            skipSpace();
            // An empty or all-space formula and leftover tokens after a full comparison are both
            // syntax errors, handled by the same catch.
            if (atEnd()) throw std::runtime_error("empty");
            e_->root = comparison();
            skipSpace();
            if (!atEnd()) throw std::runtime_error("trailing");
        } catch (const std::exception&) {
            // A fresh Expr is made instead of clearing the old one, so no half-built nodes,
            // strings or refs remain. The single node is an error node with code kName, and root 0
            // points at it.
            e_ = std::make_shared<Expr>();
            e_->valid = false;
            Node n;
            n.kind = NodeKind::Error;
            n.number = kName;
            e_->nodes.push_back(n);
            e_->root = 0;
        }
        return e_;
    }

private:
    bool atEnd() const { return pos_ >= toks_.size(); }
    const Token* peek() const { return atEnd() ? nullptr : toks_[pos_]; }
    void skipSpace() {
        while (!atEnd() && toks_[pos_]->kind == TokenKind::Space) ++pos_;
    }
    // Skips spaces before testing, so operators may be surrounded by blanks. Each caller still has
    // to step past the operator itself.
    bool isOp(const char* op) {
        skipSpace();
        const Token* t = peek();
        return t && t->kind == TokenKind::Operator && t->text == op;
    }
    [[noreturn]] static void fail() { throw std::runtime_error("syntax"); }

    std::uint32_t add(Node n) {
        e_->nodes.push_back(n);
        return static_cast<std::uint32_t>(e_->nodes.size() - 1);
    }
    std::uint32_t addString(std::string s) {
        e_->strings.push_back(std::move(s));
        return static_cast<std::uint32_t>(e_->strings.size() - 1);
    }
    // The children are appended as one contiguous block of e_->kids, so a node only needs the
    // block's start (a) and its length (argc).
    std::uint32_t withKids(NodeKind kind, Op op, const std::vector<std::uint32_t>& kids) {
        Node n;
        n.kind = kind;
        n.op = op;
        n.argc = static_cast<std::uint16_t>(kids.size());
        n.a = static_cast<std::uint32_t>(e_->kids.size());
        e_->kids.insert(e_->kids.end(), kids.begin(), kids.end());
        return add(n);
    }
    std::uint32_t binary(Op op, std::uint32_t l, std::uint32_t r) { return withKids(NodeKind::Binary, op, {l, r}); }

    // The lowest precedence level. The loop makes comparisons left-associative, so 1<2=TRUE
    // compares (1<2) with TRUE.
    std::uint32_t comparison() {
        std::uint32_t l = concat();
        for (;;) {
            static const std::pair<const char*, Op> ops[] = {{"=", Op::Eq}, {"<>", Op::Ne}, {"<", Op::Lt},
                                                             {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
            bool found = false;
            for (auto& [text, op] : ops)
                if (isOp(text)) {
                    ++pos_;
                    l = binary(op, l, concat());
                    found = true;
                    break;
                }
            if (!found) return l;
        }
    }
    std::uint32_t concat() {
        std::uint32_t l = additive();
        while (isOp("&")) {
            ++pos_;
            l = binary(Op::Concat, l, additive());
        }
        return l;
    }
    std::uint32_t additive() {
        std::uint32_t l = multiplicative();
        for (;;) {
            if (isOp("+")) { ++pos_; l = binary(Op::Add, l, multiplicative()); }
            else if (isOp("-")) { ++pos_; l = binary(Op::Sub, l, multiplicative()); }
            else return l;
        }
    }
    std::uint32_t multiplicative() {
        std::uint32_t l = power();
        for (;;) {
            if (isOp("*")) { ++pos_; l = binary(Op::Mul, l, power()); }
            else if (isOp("/")) { ++pos_; l = binary(Op::Div, l, power()); }
            else return l;
        }
    }
    // The while loop makes ^ left-associative, so 2^3^2 is (2^3)^2 = 64. Its operands come from
    // percent(), and through it from unary(), so -2^2 is (-2)^2 = 4.
    std::uint32_t power() {
        std::uint32_t l = percent();
        while (isOp("^")) {
            ++pos_;
            l = binary(Op::Pow, l, percent());
        }
        return l;
    }
    // Postfix % wraps whatever unary() returned, so -5% is the percent of (-5), and 5%% applies
    // percent twice.
    std::uint32_t percent() {
        std::uint32_t x = unary();
        while (isOp("%")) {
            ++pos_;
            x = withKids(NodeKind::Unary, Op::Percent, {x});
        }
        return x;
    }
    // Recursive, so repeated signs nest: --3 becomes Neg(Neg(3)).
    std::uint32_t unary() {
        if (isOp("-")) {
            ++pos_;
            return withKids(NodeKind::Unary, Op::Neg, {unary()});
        }
        if (isOp("+")) {
            ++pos_;
            return withKids(NodeKind::Unary, Op::Plus, {unary()});
        }
        return reference();
    }
    static bool startsOperand(const Token* t) {
        return t && (t->kind == TokenKind::Ref || t->kind == TokenKind::Name || t->kind == TokenKind::Open ||
                     t->kind == TokenKind::Function || t->kind == TokenKind::Table);
    }
    // Decides whether a space after this node may act as the intersection operator. Functions
    // count as reference-like because some of them return references.
    bool referenceLike(std::uint32_t n) const {
        const Node& node = e_->nodes[n];
        return node.kind == NodeKind::Ref || node.kind == NodeKind::Name || node.kind == NodeKind::Table ||
               node.kind == NodeKind::Func || (node.kind == NodeKind::Binary && (node.op == Op::Range || node.op == Op::Intersect || node.op == Op::Union));
    }
    // ':' and a space-intersection both take a single primary() as their right side inside one
    // loop, so they apply left to right at the same level.
    std::uint32_t reference() {
        skipSpace();
        std::uint32_t l = primary();
        for (;;) {
            if (!atEnd() && peek()->kind == TokenKind::Operator && peek()->text == ":") {
                ++pos_;
                skipSpace();
                l = binary(Op::Range, l, primary());
                continue;
            }
            // When the space is not followed by an operand, or the left side is no reference, pos_
            // is restored, so the space is left for the outer levels, where isOp will skip it.
            if (!atEnd() && peek()->kind == TokenKind::Space) {
                std::size_t save = pos_;
                skipSpace();
                if (startsOperand(peek()) && referenceLike(l)) {
                    l = binary(Op::Intersect, l, primary());
                    continue;
                }
                pos_ = save;
            }
            return l;
        }
    }

    std::uint32_t constantNode(const Token& t) {
        Node n;
        switch (t.kind) {
        case TokenKind::Number: n.kind = NodeKind::Number; n.number = t.number; break;
        case TokenKind::Text: n.kind = NodeKind::Text; n.a = addString(t.text); break;
        case TokenKind::Error: n.kind = NodeKind::Error; n.number = t.error; break;
        default: fail();
        }
        return add(n);
    }

    // The token is consumed before the switch, so every case starts with pos_ already past it.
    std::uint32_t primary() {
        skipSpace();
        const Token* t = peek();
        if (!t) fail();
        ++pos_;
        switch (t->kind) {
        case TokenKind::Number:
        case TokenKind::Text:
            return constantNode(*t);
        case TokenKind::Error: {
            Node n;
            n.kind = NodeKind::Error;
            n.number = t->error;
            return add(n);
        }
        case TokenKind::Ref: {
            Node n;
            n.kind = NodeKind::Ref;
            RefSpec where = specOf(*t, row_, col_);
            // Sheet names go to the string table, and the spec keeps only their indices.
            if (!t->sheet.empty()) where.sheet = static_cast<std::int32_t>(addString(t->sheet));
            if (!t->lastSheet.empty()) where.lastSheet = static_cast<std::int32_t>(addString(t->lastSheet));
            // A reference to another workbook keeps the formula parseable but marks it as one that
            // cannot be calculated here.
            if (t->external) e_->calculable = false;
            e_->refs.push_back(where);
            n.a = static_cast<std::uint32_t>(e_->refs.size() - 1);
            return add(n);
        }
        case TokenKind::Name: {
            Node n;
            // Only TRUE and FALSE without a sheet prefix become boolean constants; Sheet1!TRUE
            // stays a name.
            if (t->sheet.empty() && (namesEqualIgnoringCase(t->text, "TRUE") || namesEqualIgnoringCase(t->text, "FALSE"))) {
                n.kind = NodeKind::Bool;
                n.number = namesEqualIgnoringCase(t->text, "TRUE") ? 1.0 : 0.0;
                return add(n);
            }
            if (t->external) e_->calculable = false;
            n.kind = NodeKind::Name;
            n.a = addString(t->text);
            // b is -1 both when no sheet was written and for external names, so external names
            // never carry a sheet index.
            n.b = t->sheet.empty() || t->external ? -1 : static_cast<std::int32_t>(addString(t->sheet));
            return add(n);
        }
        case TokenKind::Table: {
            Node n;
            n.kind = NodeKind::Table;
            n.a = addString(t->text);
            n.b = static_cast<std::int32_t>(addString(t->brackets));
            return add(n);
        }
        case TokenKind::Function: return call(*t);
        // Parentheses make no node of their own: one inner expression is returned as is. A comma
        // list such as (A1,B2) becomes a single Union node with one child per part.
        case TokenKind::Open: {
            std::vector<std::uint32_t> parts{comparison()};
            skipSpace();
            while (!atEnd() && peek()->kind == TokenKind::Comma) {
                ++pos_;
                parts.push_back(comparison());
                skipSpace();
            }
            if (atEnd() || peek()->kind != TokenKind::Close) fail();
            ++pos_;
            return parts.size() == 1 ? parts[0] : withKids(NodeKind::Binary, Op::Union, parts);
        }
        case TokenKind::ArrayOpen: return arrayConstant();
        default: fail();
        }
    }

    // Rows are split by semicolons and elements by commas, so {1,2;3,4} becomes a 2x2 matrix. Only
    // constants are allowed, and a leading sign is accepted only once per element.
    std::uint32_t arrayConstant() {
        std::vector<std::vector<Value>> rows(1);
        for (;;) {
            skipSpace();
            const Token* t = peek();
            if (!t) fail();
            ++pos_;
            bool negative = false;
            if (t->kind == TokenKind::Operator && (t->text == "-" || t->text == "+")) {
                negative = t->text == "-";
                t = peek();
                if (!t) fail();
                ++pos_;
            }
            Value v;
            if (t->kind == TokenKind::Number) v = Value::num(negative ? -t->number : t->number);
            else if (t->kind == TokenKind::Text) v = Value::str(t->text);
            else if (t->kind == TokenKind::Error) v = Value::err(t->error);
            else if (t->kind == TokenKind::Name && namesEqualIgnoringCase(t->text, "TRUE")) v = Value::boolean(true);
            else if (t->kind == TokenKind::Name && namesEqualIgnoringCase(t->text, "FALSE")) v = Value::boolean(false);
            else fail();
            rows.back().push_back(std::move(v));
            skipSpace();
            t = peek();
            if (!t) fail();
            ++pos_;
            if (t->kind == TokenKind::Comma) continue;
            if (t->kind == TokenKind::Semicolon) { rows.emplace_back(); continue; }
            if (t->kind == TokenKind::ArrayClose) break;
            fail();
        }
        // Every row must have as many elements as the first one; {1,2;3} fails.
        const std::size_t cols = rows[0].size();
        for (auto& r : rows)
            if (r.size() != cols) fail();
        auto m = std::make_shared<Matrix>(static_cast<int>(rows.size()), static_cast<int>(cols));
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (std::size_t c = 0; c < cols; ++c) m->at(static_cast<int>(r), static_cast<int>(c)) = std::move(rows[r][c]);
        e_->arrays.push_back(std::move(m));
        Node n;
        n.kind = NodeKind::Array;
        n.a = static_cast<std::uint32_t>(e_->arrays.size() - 1);
        return add(n);
    }

    // An argument left empty becomes a Missing node. F() has no arguments, F(,) has two Missing
    // ones, and F(1,) has 1 and one Missing.
    std::uint32_t call(const Token& fn) {
        if (atEnd() || peek()->kind != TokenKind::Open) fail();
        ++pos_;
        std::vector<std::uint32_t> args;
        skipSpace();
        if (!atEnd() && peek()->kind == TokenKind::Close) {
            ++pos_;
        } else {
            for (;;) {
                skipSpace();
                const Token* t = peek();
                if (!t) fail();
                if (t->kind == TokenKind::Comma || t->kind == TokenKind::Close) {
                    Node m;
                    m.kind = NodeKind::Missing;
                    args.push_back(add(m));
                } else {
                    args.push_back(comparison());
                    skipSpace();
                    t = peek();
                    if (!t) fail();
                }
                // This consumes the comma or the closing parenthesis that ended the argument; t
                // was refreshed after comparison(), so it names that token.
                ++pos_;
                if (t->kind == TokenKind::Close) break;
                if (t->kind != TokenKind::Comma) fail();
            }
        }
        std::uint32_t n = withKids(NodeKind::Func, Op::Add, args);
        int id = findFunction(fn.text);
        // Taking a reference is safe here because only e_->strings grows below, never e_->nodes.
        Node& node = e_->nodes[n];
        node.b = id;
        if (id < 0) {
            node.a = addString(fn.text);  // kids were copied; the name is all an unknown call needs
            node.argc = 0;
            e_->calculable = false;
        } else {
            const FunctionInfo& info = functionAt(id);
            // A maxArgs of 255 means no upper limit. A wrong argument count for a known function
            // is a syntax error and makes the whole formula invalid.
            if (args.size() < info.minArgs || (info.maxArgs != 255 && args.size() > info.maxArgs)) fail();
            // Functions flagged volatile or as building references dynamically mark the whole
            // expression volatile.
            if (info.flags & (kVolatile | kDynamicRef)) e_->isVolatile = true;
        }
        return n;
    }

    std::vector<const Token*> toks_;
    std::size_t pos_ = 0;
    int row_, col_;
    std::shared_ptr<Expr> e_;
};

}  // namespace

// References are written as their offsets and flags, while every other token adds its source text
// followed by a separator. Example: =A1+1 in B1 and =A2+1 in B2 both give row offset 0 and column
// offset -1, so their keys match. Spacing is part of the text, so formulas that differ only in
// blanks get different keys.
std::string shareKey(const std::vector<Token>& tokens, std::string_view text, int row, int col) {
    std::string key;
    key.reserve(text.size() + 16);
    for (const Token& t : tokens) {
        if (t.kind == TokenKind::Ref) {
            RefSpec s = specOf(t, row, col);
            key += '\x01';
            key += t.sheet;
            if (!t.lastSheet.empty()) key += ':' + t.lastSheet;
            key += '!';
            for (std::int32_t v : {s.row1, s.col1, s.row2, s.col2}) {
                char buf[16];
                auto res = std::to_chars(buf, buf + sizeof buf, v);
                key.append(buf, res.ptr);
                key += ',';
            }
            // All flags go into a single character after the four numbers, so references that
            // differ only in absolute or whole-row marks get different keys.
            key += static_cast<char>('A' + s.flags);
        } else {
            key.append(text.substr(t.begin, t.end - t.begin));
            key += '\x02';
        }
    }
    return key;
}

// The text argument is not used here; the tokens alone drive the parse.
std::shared_ptr<const Expr> parseFormula(const std::vector<Token>& tokens, std::string_view, int row, int col) {
    return Parser(tokens, row, col).run();
}

// The tokens are local but outlive the parse, since run() finishes before this returns and the
// Expr keeps copies of all strings it needs.
std::shared_ptr<const Expr> parseFormula(std::string_view text, int row, int col) {
    auto tokens = tokenize(text);
    return parseFormula(tokens, text, row, col);
}

}  // namespace lorvane::sheet::calc
