// Rows of failed requests (status 4xx and 5xx) marked: the whole row tinted while rows are not in their
// visitor's colour, and the status cell always in a strong colour. Colours are 0x00BBGGRR. Pure; any
// thread.
#pragma once

#include "client/colors/TableColors.h"

#include <QStringView>

// 4 for a status 4xx, 5 for 5xx, 0 for anything else.
int ErrorClass(QStringView status);

// The colours of a cell of a row of error class `errorClass` (4 or 5; 0 leaves `colors` as they
// are). `statusCell`: the cell is the row's status; `visitorColoured`: the row is in its visitor's
// colour, which the tint would hide.
CellColors MarkErrorCell(CellColors colors, int errorClass, bool statusCell, bool visitorColoured, quint32 fore);
