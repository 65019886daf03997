// What a negotiated fetch sends: the appended bytes when the client's copy is of this very file and
// the appended part fits the tail, the whole tail otherwise. Pure; any thread.
#pragma once

#include "protocol/TransferMessages.h"

// `length`: the file's length now; `tailLength`: the configured N (the tail is the last N + 1 bytes);
// `request`: the fetch; `sameFile`: the request's identity matched the file. The result has no
// identity yet. With `follow`, any growth of the same file is sent as added bytes, however much
// (the header's first may then lie past its from).
protocol::TransferHeader planTransfer(qint64 length, qint64 tailLength, const protocol::FetchRequest& request,
                                      bool sameFile, bool follow = false);

// The offset the tail of the last `tailLength` + 1 bytes starts at (0 when that is the whole file).
qint64 tailStart(qint64 length, qint64 tailLength);
