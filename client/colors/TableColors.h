// Colours of one table cell: every other row shaded, or each row in its visitor's colour, never both.
// Colours are 0x00BBGGRR values or system colour numbers (high bit set) for the list view to resolve.
// Main thread only (visitor colours come from modUserColor).
#pragma once

#include "client/colors/SystemColor.h"

#include <QtGlobal>

struct TableColorOptions {
    bool rowColors = true;     // "Alternar color de tabla"
    bool colorUsers = false;   // "Colorear usuarios"
};

struct CellColors {
    bool process = false;   // false: the list view's own colours
    quint32 back = 0;
    quint32 fore = 0;
};

// `row` is the shown row; `visitor` the visitor number of its host, or -1 when the host is not a
// dotted address. `fore` is the text colour the list view passes in.
CellColors TableCellColors(const TableColorOptions& options, qint64 row, qint32 visitor, quint32 fore);

// Text colour on a background whose channels add up to `brightness` (0 to 765): button text on light
// colours (channel average at least 127.5), highlighted text on dark ones.
quint32 TextColorOn(int brightness);
