/*
 * Converts between stored colour numbers and QColor. ResolveColor strips the flag bit and looks
 * the number up through systemColor, and toQColor resolves before it splits the channels. Packed
 * results never have the high bit set, so resolving one again leaves it unchanged.
 */
#include "client/colors/SystemColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace {

QColor systemColor(quint32 index)
{
    if (!qGuiApp) {
        // Without a GUI application there is no palette: the usual light theme.
        switch (index) {
        case 14: return Qt::white;
        case 15: return QColor(239, 239, 239);
        case 24: return QColor(255, 255, 220);
        case 5: return Qt::white;
        // Covers 8 and 18, dark text on the light 5 and 15, and also 13, which keeps the white of
        // 14 readable.
        default: return Qt::black;
        }
    }
    const QPalette palette = QGuiApplication::palette();
    switch (index) {
    case 5: return palette.color(QPalette::Base);
    case 8: return palette.color(QPalette::Text);
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);
    case 16: return palette.color(QPalette::Dark);
    case 18: return palette.color(QPalette::ButtonText);
    case 20: return palette.color(QPalette::Light);
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    default: return palette.color(QPalette::WindowText);
    }
}

} // namespace

quint32 fromQColor(const QColor& color)
{
    // Red goes in the lowest byte and alpha is dropped: (255, 255, 220) becomes 0x00DCFFFF.
    return quint32(color.red()) | quint32(color.green()) << 8 | quint32(color.blue()) << 16;
}

quint32 ResolveColor(quint32 color)
{
    if (!(color & kSystemColorFlag))
        return color;
    return fromQColor(systemColor(color & ~kSystemColorFlag));
}

QColor toQColor(quint32 color)
{
    const quint32 c = ResolveColor(color);
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}
