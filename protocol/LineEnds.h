// How a receiver turns the raw log bytes of negotiated data messages into the text every view reads:
// a line ends at CR LF, at LF or at a CR alone, and every line end becomes CR LF, as in the plain
// transfer (or LF alone, for a reader that writes lines to a terminal or a file). The bytes may come
// in any pieces: a CR at the end of one piece and an LF at the start of the next are one line end.
// Plain value; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

class LineEnds {
public:
    enum class Ending { CrLf, Lf };

    explicit LineEnds(Ending ending = Ending::CrLf) : m_ending(ending) {}

    // Appends `raw` to `text`. When `endSizes` is given, each line end written adds the number of raw
    // bytes it stands for (1 or 2); an LF that completes an earlier piece's CR turns that entry to 2.
    void append(QByteArrayView raw, QByteArray& text, std::vector<quint8>* endSizes = nullptr);

    // The bytes so far end inside a line (no line end after the last of them).
    bool inLine() const { return m_inLine; }
    // The last byte so far was a CR: an LF next belongs to it.
    bool pendingCr() const { return m_pendingCr; }

    void reset() { *this = LineEnds(m_ending); }
    // Continues after bytes whose state was saved (a copy kept between transfers).
    void restore(bool inLine, bool pendingCr)
    {
        m_inLine = inLine;
        m_pendingCr = pendingCr;
    }

private:
    Ending m_ending;
    bool m_inLine = false;
    bool m_pendingCr = false;
};
