// What the client's connection does with each message of the service, and with each request of its
// owner, in each of its states, as one table: the message handler (ServiceMessageHandler) and the
// connection's requests look their state and input up here and carry the action out, so every pair
// has exactly one answer, written down once. Pure; any thread.
#pragma once

namespace connection {

enum class State {
    Greeting,            // connected; the greeting is still coming and no configuration went out
    Configuring,         // the level is not known yet: the announcement waits for its answer
    Ready,               // nothing in progress; the follow stream does not run
    Streaming,           // the follow stream runs: the service sends every change on its own
    PlainTransfer,       // "\slg" sent or chunks arriving, up to "log."
    NegotiatedTransfer,  // a fetch sent or a transfer arriving (asked or pushed), up to "done"
    Dropping,            // a changed configuration: the old one's transfers are dropped until its answer
};

enum class Input {
    // What the service sends.
    Greeting,
    Answer,            // "will ..."
    ConfigAccepted,    // "cfgk"
    ConfigRefused,     // "cfg!"
    FirstChunk,        // a plain chunk
    MoreChunk,         // further bytes of the chunk given out last
    LogEnd,            // "log."
    LogChanged,        // "lupd"
    Transfer,          // "tail ..."
    Data,              // a data message
    Done,              // "done ..."
    Goodbye,           // "disc"
    Unreadable,        // bytes that are no message, a chunk or greeting without its end
    // What the owner asks for.
    AskLog,            // "Pedir log ahora", or the fetch after a notice or an answer
    ConfigureChanged,  // "Actualizar" with another tail length or path
    ConfigureSame,     // "Actualizar" with the fields the copy was fetched with
};
inline constexpr int kInputCount = int(Input::ConfigureSame) + 1;
inline constexpr int kStateCount = int(State::Dropping) + 1;

enum class Action {
    Ignore,
    Greet,                 // configure with the panel's fields (the first greeting also starts the presence)
    TakeAnswer,            // the level the service grants
    Accepted,              // then the fetch (as AskLog says)
    AcceptedWhileDropping, // the drop ends once no dropped transfer is open; then as Accepted
    Refused,
    RefusedFetch,          // "cfg!" for the fetch: no transfer follows
    RefusedWhileDropping,  // the drop ends once no dropped transfer is open; then as Refused
    StartUnasked,          // a plain transfer the service started on its own, then its chunk
    Chunk,
    AppendChunk,
    CompleteLog,
    NoticeFetch,           // the follow stream ended; fetch (held while a configuration is unanswered)
    HoldNotice,            // the answer's fetch brings the change anyway
    BeginPushed,           // the follow stream's transfer (a fault unless the stream was granted)
    BeginTransfer,
    AddData,
    FinishTransfer,
    DropHeader,
    DropData,              // its credit still goes back
    DropDone,
    UnexpectedTransfer,    // fault
    DataOutOfPlace,        // fault
    EndOutOfPlace,         // fault
    Leave,                 // "disc": the connection ends
    Fault,                 // the message says which
    Fetch,                 // "\slg", or "\get" naming the copy
    Hold,                  // the fetch goes out when what is in progress ends
    ResetCopy,             // then configure: the next fetch is whole
    StartDrop,             // then configure: drop what the service sends for the old one
    Configure,             // send it; the copy stays
};

Action actionFor(State state, Input input);

const char* nameOf(State state);
const char* nameOf(Input input);
const char* nameOf(Action action);

}  // namespace connection
