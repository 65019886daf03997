#include "service/TransferPlan.h"

qint64 tailStart(qint64 length, qint64 tailLength)
{
    return tailLength >= length ? 0 : length - tailLength - 1;
}

protocol::TransferHeader planTransfer(qint64 length, qint64 tailLength, const protocol::FetchRequest& request,
                                      bool sameFile, bool follow)
{
    protocol::TransferHeader h;
    h.end = length;
    h.first = tailStart(length, tailLength);
    h.from = h.first;
    // A file shorter than the client's end was truncated or replaced; one that grew by more than the
    // tail gains nothing from the client's copy.
    if (request.since && sameFile && request.end <= length && (follow || request.end >= h.first)) {
        h.added = true;
        h.from = request.end;
    }
    return h;
}
