// Whole numbers as Spanish readers write them: a point between thousands from 10.000 on ("1000",
// "10.000", "1.000.000"). Qt 6.4's Spanish locale writes one million "1000.000" (it applies the
// rule that keeps four-digit numbers whole to the leading group of any number). Any thread.
#pragma once

#include <QString>

QString spanishCount(qint64 value);
