// Colour numbers of a log's visitors that stay put while the client is connected to the same log. The
// first snapshot is numbered as the table and the diagram have always numbered it: the shared
// numbering restarts at the first dotted-address host, the dotted hosts take numbers in order of first
// appearance, then the other hosts (the diagram's) follow in the same order. Afterwards the numbering
// is never restarted: a visitor that is new to the index takes the next number, in order of first
// appearance, and every other visitor keeps its number while any of its lines is in the log. One
// whose last line left has left the index and the registry, and is a new visitor when it returns.
// Main thread only (it goes through modUserColor).
#pragma once

#include "client/log/LogIndex.h"

#include <QByteArrayView>

// Gives every visitor of `index` that has none its colour number; call after each LogIndex::update.
void NumberVisitorColors(LogIndex& index);

// The table's rule for coloured rows: a host of exactly three dots (the shape of a dotted address).
bool IsDottedAddress(QByteArrayView host);
