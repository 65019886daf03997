// The diagram drawn the plain way, step by step as it was first designed: every call splits and decodes
// the whole log again, finds each line's visitor by a linear search, looks every address up and
// measures every text. Slow on purpose; the reference that the kept-data drawing must equal pixel for
// pixel. Main thread.
#pragma once

#include "client/diagram/DiagramRenderer.h"

#include <QImage>

void ReferenceDrawPic(QImage& image, const diagram::Sources& sources, const diagram::Options& options);
