// The raw view's selection: an anchor and a cursor, each a line and a column of the decoded line, and
// the text between them. Plain value type; any thread.
#pragma once

#include "client/log/LogSnapshot.h"

#include <QString>

#include <compare>

struct TextPosition {
    qsizetype line = 0;
    qsizetype column = 0;
    auto operator<=>(const TextPosition&) const = default;
};

class RawSelection {
public:
    RawSelection() = default;
    RawSelection(TextPosition anchor, TextPosition cursor) : m_anchor(anchor), m_cursor(cursor) {}

    // Everything from the first character to the end of the last line.
    static RawSelection all(const LogSnapshot& snapshot);

    TextPosition anchor() const { return m_anchor; }
    TextPosition cursor() const { return m_cursor; }
    TextPosition start() const { return std::min(m_anchor, m_cursor); }
    TextPosition end() const { return std::max(m_anchor, m_cursor); }
    bool isEmpty() const { return m_anchor == m_cursor; }

    void setCursor(TextPosition cursor) { m_cursor = cursor; }

    // Columns [first, last) of `line` that are selected; `last` may be kLineEnd when the selection
    // goes on past the line's end (its line break is selected). first == last when nothing is.
    static constexpr qsizetype kLineEnd = -1;
    std::pair<qsizetype, qsizetype> columnsOnLine(qsizetype line) const;

    // The selected text with "\n" between lines. Empty for an empty selection.
    QString text(const LogSnapshot& snapshot) const;

    // The same selection moved by `lineShift` lines (after the text scrolled off at the top), or an
    // empty one when it no longer fits in `lineCount` lines.
    RawSelection shifted(qsizetype lineShift, qsizetype lineCount) const;

private:
    TextPosition m_anchor;
    TextPosition m_cursor;
};
