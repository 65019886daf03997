// How long a connection may go without doing anything useful before the service closes it, or lets
// another client have its slot. Plain value type; any thread.
#pragma once

struct SessionTimings {
    int greetingMs = 30000;       // from the accept to the first message
    int configurationMs = 10000;  // from the accept to an accepted configuration or a first transfer
    int idleMs = 120000;          // no whole request received and nothing taken by the client; 0 = never
    int stallMs = 30000;          // held back (too much unread output) without reading anything
    // When every slot is taken, a session idle (as above) this long gives way to a client from an
    // address that has none; 0 = never.
    int giveWayMs = 5000;
};
