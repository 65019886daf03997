// Makes a log line safe to show on a terminal: control characters (C0 but TAB, DEL, C1) and the
// bidirectional controls become visible escapes ("\x1b", "\u202e"), so a visitor's bytes in a log can
// neither drive the webmaster's terminal (clear it, set its title, make it answer into the shell) nor
// reorder what it shows. Everything else passes unchanged, also bytes that are not UTF-8. Pure; any
// thread.
//
// The views (raw view, table, diagram) go further on decoded text: every invisible character (also the
// other format characters such as zero-width spaces and joiners, the soft hyphen, the byte order mark,
// and the line and paragraph separators) is shown as its escape, so that "/bidi-\u202egnp.exe" can not
// pass for "/bidi-exe.png". Only what is shown changes; copies, the CSV and find use the text itself.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

QByteArray escapeForTerminal(QByteArrayView line);

// True for a character the views show as an escape: C0 but TAB, DEL, C1, format characters (Cf) and
// the line and paragraph separators.
bool isShownAsEscape(char32_t c);

// True when `text` holds any such character; a scan that allocates nothing, so the views can skip the
// copy for the common line.
bool needsVisibleEscapes(QStringView text);

// `text` with each such character replaced by "\xNN" (below 0x80) or "\uNNNN" (code point in hex,
// at least four digits); the same string, not a copy, when there is none.
QString visibleText(const QString& text);

// Where column `column` of `text` (UTF-16 units) lands in visibleText(text).
qsizetype visibleColumn(QStringView text, qsizetype column);
