// Writing the shown rows of the table to a CSV file: a header with the column titles, one record per
// shown row in shown order, quoted as RFC 4180 says, UTF-8, CR LF record ends. The file is written
// beside its final name and put in place only when complete, so a failed or cancelled export leaves
// no half file (and any earlier file with that name as it was). Main thread only.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

class TableRows;

struct CsvExportResult {
    bool ok = false;
    bool cancelled = false;
    QString error;            // why it failed, for the person who asked
    qsizetype rows = 0;       // records written, header not counted
    qint64 bytes = 0;
};

// Called now and then with the rows written so far and the total; returning false cancels.
using CsvProgress = std::function<bool(qsizetype done, qsizetype total)>;

// `columns` are the column numbers to write, in their order; none means every column in the order the
// table shows them.
CsvExportResult ExportTableCsv(const TableRows& rows, const QString& path, const CsvProgress& progress = {},
                               std::vector<int> columns = {});

// One field as written: in double quotes, with its quotes doubled, when it holds a comma, a quote,
// a CR or an LF; as it is otherwise.
void AppendCsvField(QByteArray& out, QByteArrayView field);
