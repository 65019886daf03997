/*
 * Converts Qt's keys, modifiers, buttons and pixel distances into the numbers the list's owner
 * expects. Each function is a plain mapping without state; the two distance functions share one
 * table of twips per unit.
 */
#include "client/controls/ListViewInput.h"

namespace listinput {

namespace {

// Twips per unit of each scale mode (index = ScaleMode); 0 and 3 are pixels.
double twipsPerUnit(int mode, bool vertical)
{
    // An inch is 1440 twips, so a point is 1440 / 72 = 20 and a pixel 1440 / 96 = 15. Only
    // characters differ between width and height.
    switch (mode) {
    case 1: return 1;
    case 2: return 20;
    case 4: return vertical ? 240 : 120;
    case 5: return 1440;
    case 6: return 1440 / 25.4;
    case 7: return 1440 / 2.54;
    default: return 15;
    }
}

}  // namespace

bool isScaleMode(int mode)
{
    return mode >= 0 && mode <= 7;
}

// Goes through twips: 96 pixels in inches are 96 * 15 / 1440 = 1. The result is not rounded.
double fromPixels(double pixels, int scaleMode, bool vertical)
{
    return pixels * 15.0 / twipsPerUnit(scaleMode, vertical);
}

// The inverse of fromPixels: 2 characters across are 2 * 120 / 15 = 16 pixels.
double toPixels(double units, int scaleMode, bool vertical)
{
    return units * twipsPerUnit(scaleMode, vertical) / 15.0;
}

int keyCode(int key)
{
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;   // the same codes
    // Qt numbers the function keys in sequence, so an offset is enough: F5 gives 112 + 4 = 116.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 112 + (key - Qt::Key_F1);
    // Only the key is looked at, not the keypad modifier, so a plus gives 107 from either part of
    // the keyboard.
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Clear: return 12;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Print: return 44;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Help: return 47;
    case Qt::Key_Meta: return 91;
    case Qt::Key_Menu: return 93;
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Slash: return 111;
    case Qt::Key_NumLock: return 144;
    case Qt::Key_ScrollLock: return 145;
    case Qt::Key_Semicolon: return 186;
    case Qt::Key_Equal: return 187;
    case Qt::Key_Comma: return 188;
    case Qt::Key_Period: return 190;
    case Qt::Key_QuoteLeft: return 192;
    case Qt::Key_BracketLeft: return 219;
    case Qt::Key_Backslash: return 220;
    case Qt::Key_BracketRight: return 221;
    case Qt::Key_Apostrophe: return 222;
    default: return 0;
    }
}

// The bits add up: Shift with Alt gives 5.
int shiftBits(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ShiftModifier ? 1 : 0) | (modifiers & Qt::ControlModifier ? 2 : 0)
        | (modifiers & Qt::AltModifier ? 4 : 0);
}

int buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

// The order of the tests decides when several buttons are held: right and middle together give 2.
int heldButton(Qt::MouseButtons buttons)
{
    if (buttons & Qt::LeftButton)
        return 1;
    if (buttons & Qt::RightButton)
        return 2;
    if (buttons & Qt::MiddleButton)
        return 4;
    return 0;
}

}  // namespace listinput
