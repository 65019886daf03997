// The visitors of a received log as the diagram shows them: one entry per client address in order of
// first appearance, with the first requests of each in log order. Built from a snapshot in one pass;
// pure, any thread.
#pragma once

#include "client/log/LogSnapshot.h"

#include <QByteArray>

#include <vector>

struct DiagramRequest {
    QByteArray path;
    QByteArray size;   // the size text as the decoder formats it
};

struct DiagramEntry {
    QByteArray address;
    std::vector<DiagramRequest> requests;   // the first ones only, at most diagram::kMaxRequestsShown
    qint64 requestCount = 0;                // all of them
    std::vector<qint32> lines;              // every line of this visitor, for its totals
};

// Lines whose decoded address is empty are left out; every line counts, however many there are.
std::vector<DiagramEntry> buildDiagramEntries(const LogSnapshot& snapshot);

// The bytes a visitor received: the sum of the numeric byte-count fields of its lines ("-" and
// fields that are not numbers count nothing).
double visitorTotalBytes(const LogSnapshot& snapshot, const DiagramEntry& entry);
