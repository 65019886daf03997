// One row of the table as a person sees it: the cell texts of one log line, and the columns they go in.
// Pure functions; any thread.
#pragma once

#include "client/log/LogFormat.h"

#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <array>

// Column numbers: the first four are the table's columns of old (path, size, host, agent), which the
// colour rules and the stored settings name; the time, method and status came later.
enum TableColumn {
    ColumnPath = 0,
    ColumnSize = 1,
    ColumnHost = 2,
    ColumnAgent = 3,
    ColumnTime = 4,
    ColumnMethod = 5,
    ColumnStatus = 6,
    ColumnServer = 7   // the server a line came from, in a window that follows several services
};
inline constexpr int kTableColumnCount = 8;

// Column titles and widths in pixels, by column number.
inline constexpr std::array<const char*, kTableColumnCount> kTableColumnTitles{
    "Archivo", "Tamaño", "Host", "Agente", "Hora", "Método", "Estado", "Servidor"};
inline constexpr std::array<int, kTableColumnCount> kTableColumnWidths{200, 80, 150, 400, 150, 60, 55, 90};
// The order on screen, as a request reads: when, where, what was asked, the answer, who asked.
inline constexpr std::array<int, kTableColumnCount> kTableColumnOrder{
    ColumnTime, ColumnServer, ColumnMethod, ColumnPath, ColumnStatus, ColumnSize, ColumnHost, ColumnAgent};

using TableRowTexts = std::array<QString, kTableColumnCount>;

// The texts of one line without its line break, by column number: path ("-" when the line has none),
// size text, host, agent, time ("dd/MM/yyyy HH:mm:ss" when it reads as one), method and status; the
// server is not in the line (left empty: the rows fill it in).
// The line is read through `format` (combined when none); a line that does not fit shows whole as its
// path.
TableRowTexts DecodeTableRow(QByteArrayView line, const QLocale& locale = QLocale(), const LogFormat* format = nullptr);

// Log bytes as shown: UTF-8, or Latin-1 where they are not valid UTF-8.
QString ShownText(QByteArrayView bytes);

// Shown path of a line whose request path is `path` ("-" stands for none).
inline QByteArrayView ShownPath(QByteArrayView path)
{
    return path.isEmpty() ? QByteArrayView("-") : path;
}

// A host of the shape of a dotted address (exactly three dots): the hosts that get a visitor colour.
bool IsDottedHost(QByteArrayView host);
