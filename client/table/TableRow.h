// One row of the table as a person sees it: the four cell texts of one log line, and the columns they
// go in. Pure functions; any thread.
#pragma once

#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <array>

enum TableColumn { ColumnPath = 0, ColumnSize = 1, ColumnHost = 2, ColumnAgent = 3 };
inline constexpr int kTableColumnCount = 4;

// Column titles and widths in pixels, in column order.
inline constexpr std::array<const char*, kTableColumnCount> kTableColumnTitles{"Archivo", "Tamaño", "Host", "Agente"};
inline constexpr std::array<int, kTableColumnCount> kTableColumnWidths{200, 80, 150, 400};

using TableRowTexts = std::array<QString, kTableColumnCount>;

// Path ("-" when the line has none), size text, host and agent of one line without its line break.
TableRowTexts DecodeTableRow(QByteArrayView line, const QLocale& locale = QLocale());

// Log bytes as shown: UTF-8, or Latin-1 where they are not valid UTF-8.
QString ShownText(QByteArrayView bytes);

// Shown path of a line whose request path is `path` ("-" stands for none).
inline QByteArrayView ShownPath(QByteArrayView path)
{
    return path.isEmpty() ? QByteArrayView("-") : path;
}

// A host of the shape of a dotted address (exactly three dots): the hosts that get a visitor colour.
bool IsDottedHost(QByteArrayView host);
