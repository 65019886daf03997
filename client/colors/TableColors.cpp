/*
 * Chooses a cell's colours from the visitor's palette entry or the row's parity, setting process
 * only when a background was chosen.
 */
#include "client/colors/TableColors.h"

#include "client/colors/modUserColor.h"

#include <QColor>

// A sum of 382 gives 764 and highlighted text; 383 gives 766 and button text.
quint32 TextColorOn(int brightness)
{
    // brightness >= 382.5 without a fraction: twice the sum against 765.
    return 2 * brightness >= 765 ? kColorButtonText : kColorHighlightText;
}

CellColors TableCellColors(const TableColorOptions& options, qint64 row, qint32 visitor, quint32 fore)
{
    CellColors colors;
    colors.fore = fore;
    if (options.colorUsers) {
        // Must come before the palette lookup, which would map -1 to colour 511.
        if (visitor < 0)
            return colors;
        const QColor c = modUserColor::UserColor(visitor);
        colors.back = quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16;
        colors.fore = TextColorOn(modUserColor::UserColorSum(visitor));
        colors.process = true;
        return colors;
    }
    if (options.rowColors && row % 2 == 0) {
        colors.back = kColorButtonFace;
        colors.process = true;
    }
    return colors;
}
