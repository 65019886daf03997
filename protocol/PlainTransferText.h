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
    // Decoded bytes so far (the held-back start of a possible marker not counted).
    qint64 size() const { return m_text.size(); }
    // Encoded bytes appended since the transfer began.
    qint64 encodedSize() const { return m_encoded; }
    // The whole decoded text; empty afterwards.
    QByteArray finish();
    void clear() { *this = PlainTransferText(); }

private:
    void decode(QByteArrayView encoded);

    QByteArray m_text;
    QByteArray m_held;  // a proper prefix of the marker that ended the last piece
    qint64 m_encoded = 0;
};
