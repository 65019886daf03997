// Writes small two-colour GIF files for the flag tests (Qt reads GIF but does not write it).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Left half colour 0 (red), right half colour 1 (blue). The LZW stream restarts every two pixels so
// that its codes stay three bits wide.
inline bool writeTestGif(const QString& path, int width, int height)
{
    QByteArray gif("GIF89a");
    auto le16 = [&gif](int v) { gif += char(v & 0xff); gif += char((v >> 8) & 0xff); };
    le16(width);
    le16(height);
    gif += char(0x80);   // global colour table of two entries
    gif += char(0);
    gif += char(0);
    gif += QByteArray("\xff\x00\x00\x00\x00\xff", 6);
    gif += char(0x2c);
    le16(0);
    le16(0);
    le16(width);
    le16(height);
    gif += char(0);
    gif += char(2);   // minimum code size

    QByteArray data;
    quint32 bits = 0;
    int bitCount = 0;
    auto put = [&](int code) {
        bits |= quint32(code) << bitCount;
        bitCount += 3;
        while (bitCount >= 8) {
            data += char(bits & 0xff);
            bits >>= 8;
            bitCount -= 8;
        }
    };
    int written = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (written % 2 == 0)
                put(4);   // clear
            put(x < width / 2 ? 0 : 1);
            ++written;
        }
    }
    put(5);   // end of information
    if (bitCount > 0)
        data += char(bits & 0xff);
    for (qsizetype i = 0; i < data.size(); i += 255) {
        const QByteArray block = data.mid(i, 255);
        gif += char(block.size());
        gif += block;
    }
    gif += char(0);
    gif += char(0x3b);

    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(gif) == gif.size();
}
