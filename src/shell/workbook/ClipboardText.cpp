/*
 * Converts blocks of cell texts to and from their clipboard forms. tabSeparated writes one line
 * per row with tab-separated fields, putting quotes around a field only when it needs them.
 * htmlTable writes the same rows as an HTML table. readTabSeparated parses tab-separated text with
 * a small state machine that undoes the quoting tabSeparated applies.
 */
#include "shell/workbook/ClipboardText.h"

namespace lorvane::window {

namespace {

// A field gets quotes only when it holds a tab, CR, LF or quote. Inside the quotes each quote is
// doubled, so a"b becomes "a""b".
QString quotedIfNeeded(const QString& field) {
    if (!field.contains('\t') && !field.contains('\n') && !field.contains('\r') && !field.contains('"')) return field;
    QString out = field;
    out.replace('"', QStringLiteral("\"\""));
    return '"' + out + '"';
}

}  // namespace

// Every row ends with '\n', the last one included, so rows {a,b} and {c,d} give a\tb\nc\td\n.
QString tabSeparated(const TextBlock& block) {
    QString out;
    for (const auto& row : block) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) out += '\t';
            out += quotedIfNeeded(row[c]);
        }
        out += '\n';
    }
    return out;
}

QString htmlTable(const TextBlock& block) {
    QString out = QStringLiteral("<html><head><meta charset=\"utf-8\"></head><body><table>\n");
    for (const auto& row : block) {
        out += QStringLiteral("<tr>");
        for (const QString& field : row) {
            // Escaping comes first, so the <br> tags put in for line breaks are not escaped
            // themselves.
            QString cell = field.toHtmlEscaped();
            cell.replace('\n', QStringLiteral("<br>"));
            out += QStringLiteral("<td>") + cell + QStringLiteral("</td>");
        }
        out += QStringLiteral("</tr>\n");
    }
    return out + QStringLiteral("</table></body></html>\n");
}

TextBlock readTabSeparated(const QString& text) {
    TextBlock block;
    std::vector<QString> row;
    QString field;
    // quoted means the parser is inside a quoted field. fieldStarted means the field has taken a
    // character, so a later quote is literal and does not open quoting.
    bool quoted = false, fieldStarted = false;
    auto endField = [&] {
        row.push_back(field);
        field.clear();
        fieldStarted = false;
    };
    auto endRow = [&] {
        endField();
        block.push_back(std::move(row));
        row.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote is one literal quote and a single quote ends the
            // quoting. Tabs and line breaks there stay part of the field's text.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"' && !fieldStarted) {
            quoted = fieldStarted = true;
        } else if (ch == '\t') {
            endField();
        } else if (ch == '\r' || ch == '\n') {
            // CRLF counts as one line end. A lone CR or LF also ends a row.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            endRow();
        } else {
            field += ch;
            fieldStarted = true;
        }
    }
    // Text with no final line break still yields its last row. A trailing line break leaves
    // nothing pending, so no empty row is added. Empty text yields an empty block.
    if (fieldStarted || !field.isEmpty() || !row.empty()) endRow();
    return block;
}

}  // namespace lorvane::window
