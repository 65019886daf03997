// hvtail's printing of a negotiated transfer while it arrives: text with LF line ends comes in pieces
// and leaves as whole lines; the line the text ends inside waits for its end, so a line that grows
// across transfers is printed once, whole. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

class StreamedLines {
public:
    // The whole lines that `piece` completes, ready to write; the rest waits.
    QByteArray take(QByteArrayView piece);
    // The waiting unfinished line with an LF, or nothing; nothing waits afterwards.
    QByteArray flush();
    bool waiting() const { return !m_partial.isEmpty(); }
    qsizetype waitingBytes() const { return m_partial.size(); }
    void clear() { m_partial.clear(); }

private:
    QByteArray m_partial;  // the unfinished line so far (no line end in it)
};
