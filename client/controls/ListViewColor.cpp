/*
 * Turns an owner's colour number into a QColor, looking system numbers up in the application
 * palette at each call and unpacking plain numbers byte by byte.
 */
#include "client/controls/ListViewColor.h"

#include <QGuiApplication>
#include <QPalette>

namespace listcolor {

namespace {

QPalette::ColorRole roleOf(quint32 index)
{
    switch (index) {
    case 5: return QPalette::Base;
    case 8: return QPalette::Text;
    case 13: return QPalette::Highlight;
    case 14: return QPalette::HighlightedText;
    case 15: return QPalette::Button;
    case 16: return QPalette::Dark;
    case 18: return QPalette::ButtonText;
    case 20: return QPalette::Light;
    case 23: return QPalette::ToolTipText;
    case 24: return QPalette::ToolTipBase;
    default: return QPalette::WindowText;
    }
}

}  // namespace

QColor toQColor(quint32 color)
{
    if (color & kSystemFlag)
        return QGuiApplication::palette().color(roleOf(color & ~kSystemFlag));
    // The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is
    // ignored.
    return QColor(int(color & 0xff), int((color >> 8) & 0xff), int((color >> 16) & 0xff));
}

}  // namespace listcolor
