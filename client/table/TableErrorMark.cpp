/*
 * Classifies a status text and picks the colours of an error row's cell: the status cell is always
 * recoloured, the others only when the row has no visitor colour.
 */
#include "client/table/TableErrorMark.h"

namespace {

constexpr quint32 rgb(int r, int g, int b)
{
    // Red is the low byte: rgb(230, 130, 0) gives 0x0082E6.
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}

} // namespace

int ErrorClass(QStringView status)
{
    if (status.size() != 3 || !status[1].isDigit() || !status[2].isDigit())
        return 0;
    // So 404 gives 4, while 200 and 4xx give 0.
    return status[0] == u'4' ? 4 : status[0] == u'5' ? 5 : 0;
}

CellColors MarkErrorCell(CellColors colors, int errorClass, bool statusCell, bool visitorColoured, quint32 fore)
{
    if (errorClass != 4 && errorClass != 5)
        return colors;
    if (statusCell) {
        colors.process = true;
        colors.back = errorClass == 5 ? rgb(192, 0, 0) : rgb(230, 130, 0);
        colors.fore = errorClass == 5 ? rgb(255, 255, 255) : rgb(0, 0, 0);
    } else if (!visitorColoured) {
        colors.process = true;
        colors.back = errorClass == 5 ? rgb(255, 222, 222) : rgb(255, 240, 200);
        colors.fore = fore;
    }
    return colors;
}
