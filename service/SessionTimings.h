// How long a connection may go without doing anything useful before the service closes it. Plain
// value type; any thread.
#pragma once

struct SessionTimings {
    int greetingMs = 30000;       // from the accept to the first message
    int configurationMs = 30000;  // from the accept to an accepted configuration or a first transfer
    int idleMs = 120000;          // nothing received and nothing taken by the client; 0 = never
    int stallMs = 30000;          // held back (too much unread output) without reading anything
};
