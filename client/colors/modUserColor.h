// Visitor numbers and colours: hosts are numbered in order of first appearance, and number n is drawn
// in palette colour n (modulo the 512 colours). Shared by the table and the diagram; main thread only.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>

#include <cstdint>

class IPItem {
public:
    QByteArray IP;
    qint32 ColorIndex = 0;
};

namespace modUserColor {

inline constexpr int kPaletteSize = 512;

// Fills the palette from a generator with a fixed seed: the same 512 colours at every start.
void InitUserColors();

// Number of `ip`; `keep` 0 restarts the numbering first. Hosts compare exactly (case matters).
qint32 GetUserIndex(qint32 keep, const QByteArray& ip);

// Forgets `ip`'s number (the visitor left the log); numbers given later go on from the last one.
void ForgetUser(const QByteArray& ip);

// Colour and brightness (red + green + blue) of number n; numbers of 512 and more take the colour of
// n modulo 512, and so do negative numbers (counted from the end).
QColor UserColor(qint32 n);
int UserColorSum(qint32 n);

// The hosts numbered and not forgotten, in order of their numbers (made on each call).
const QList<IPItem>& colUsers();
qint32 lastUserIndex();

} // namespace modUserColor
