// Sorting the table's rows by one column: the size by its byte count, the time by the moment (its zone
// counted), the status as a number, the other columns as text ignoring letter case. Rows with equal
// keys stay in log order. Any thread.
#pragma once

#include "client/log/LineServers.h"
#include "client/log/LogFormat.h"
#include "client/log/LogSnapshot.h"

#include <QLocale>

#include <cstdint>
#include <vector>

// Sorts `lines` (line numbers of `snapshot`) by the shown text of `column` (a TableColumn); rows
// without a key (size "-" or empty, a time or status that does not read) come first when ascending.
// The lines are read through `format` (combined when none).
void SortTableLines(std::vector<std::uint32_t>& lines, const LogSnapshot& snapshot, int column, bool ascending,
                    const QLocale& locale = QLocale(), const LogFormat* format = nullptr);

// Puts `added` (lines not in `sorted`, in any order) into `sorted`, which is in the order SortTableLines
// gives, where a whole sort would put them; a few added lines cost a few key readings each.
void InsertSortedLines(std::vector<std::uint32_t>& sorted, std::vector<std::uint32_t> added,
                       const LogSnapshot& snapshot, int column, bool ascending, const QLocale& locale = QLocale(),
                       const LogFormat* format = nullptr);

// The same by the lines' server names (ignoring letter case), for the server column: lines of no
// server first when ascending, equal names in log order. `lines` are in log order.
void SortLinesByServer(std::vector<std::uint32_t>& lines, const LineServers& servers, bool ascending);
// Puts `added` into `sorted` (in the order SortLinesByServer gives) where a whole sort would.
void InsertLinesByServer(std::vector<std::uint32_t>& sorted, std::vector<std::uint32_t> added,
                         const LineServers& servers, bool ascending);
