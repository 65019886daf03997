// The size text of a byte count, as the raw view, the table and the filter show it. Pure function;
// any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>

// Size text of a byte count: "512 bytes", "2 KB", "1.50 MB", "3.00 GB"; "" below 0 and in the gaps
// between the ranges. A non-empty `format` replaces the KB ("###0") and MB/GB ("####0.00") formats.
QByteArray FormatBytes(double value, QByteArrayView format = {}, const QLocale& locale = QLocale());
