/*
 * Rounds twips to pixels: 22 gives 1, 23 gives 2, -23 gives -2.
 */
#include "client/controls/Twips.h"

namespace twips {

int toPixels(int value)
{
    const int half = kPerPixel / 2;
    return value >= 0 ? (value + half) / kPerPixel : -((-value + half) / kPerPixel);
}

}  // namespace twips
