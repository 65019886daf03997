// Cutting the raw log text into the lines that the table and the diagram decode. Pure; any thread.
#pragma once

#include <QByteArrayView>
#include <QList>

// The lines of `text`, split at every CR LF. Every line counts, however many there are; a text that
// ends with CR LF has an empty last line, and an empty text is one empty line. The views point into
// `text`.
QList<QByteArrayView> splitLogText(QByteArrayView text);
