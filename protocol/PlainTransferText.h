// The text of a plain transfer as its chunks arrive. Line-break markers become CR LF at once, so what
// is held is the decoded text (at most about twice the tail asked for, however dense the markers)
// rather than the encoded one (up to six times the tail). A marker cut by a chunk border waits in the
// few bytes held back at the end. The finished text is the one decoding all chunks joined would give.
// Pure; loop thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

class PlainTransferText {
public:
    static constexpr qint64 kMostReserved = 256 * 1024 * 1024;

    // Room for the text as large as it may honestly grow (at most kMostReserved): pages not written
    // cost no memory, and the text never grows by a copy (which would hold it twice for a moment).
    void reserve(qint64 bytes);
    void append(QByteArrayView encoded);
    // Keeps at most `lines` line ends (CR LF) of the text: beyond that the oldest lines are dropped
    // as new ones arrive, so what is held follows the limit and not the transfer. 0: keeps all.
    void setLineLimit(qint64 lines) { m_lineLimit = lines; }
    // Lines dropped so far by the limit.
    qint64 droppedLines() const { return m_droppedLines; }
    // Decoded bytes so far, dropped ones included (the held-back start of a possible marker not counted).
    qint64 size() const { return m_text.size() - m_begin + m_droppedBytes; }
    // Encoded bytes appended since the transfer began.
    qint64 encodedSize() const { return m_encoded; }
    // The whole decoded text; empty afterwards.
    QByteArray finish();
    void clear() { *this = PlainTransferText(); }

private:
    void decode(QByteArrayView encoded);
    void keepLastLines();

    QByteArray m_text;          // the text from m_begin on (bytes before it were dropped)
    qsizetype m_begin = 0;
    qsizetype m_counted = 0;    // bytes of m_text looked at for line ends
    qint64 m_lines = 0;         // line ends after m_begin
    qint64 m_lineLimit = 0;
    qint64 m_droppedLines = 0;
    qint64 m_droppedBytes = 0;
    QByteArray m_held;  // a proper prefix of the marker that ended the last piece
    qint64 m_encoded = 0;
};
