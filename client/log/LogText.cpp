/*
 * Cuts a log text into its lines with one forward search, handing out views instead of copies.
 */
#include "client/log/LogText.h"

#include <string_view>

QList<QByteArrayView> splitLogText(QByteArrayView text)
{
    const std::string_view all(text.data(), std::size_t(text.size()));
    QList<QByteArrayView> lines;
    std::size_t from = 0;
    while (true) {
        const auto at = all.find("\r\n", from);
        if (at == std::string_view::npos) {
            lines.append(text.sliced(qsizetype(from)));
            return lines;
        }
        lines.append(text.sliced(qsizetype(from), qsizetype(at - from)));
        // May equal the text's size; the next slice is then the empty last line.
        from = at + 2;
    }
}
