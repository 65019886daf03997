// What a client's session does with each message in each of its states, as one table: the
// connection handler (ClientSession) looks its state and the message up here and carries the action
// out, so every pair of state and message has exactly one answer, written down once. Pure; any thread.
#pragma once

namespace session {

enum class State {
    Fresh,               // connected; no configuration answered and no transfer served yet
    Ready,               // nothing in progress
    PlainTransfer,       // chunks acknowledged one by one ("\slg" ... "log.")
    NegotiatedTransfer,  // a "tail" ... "done" transfer (or a follow stream's) is being sent
    Closing,             // "exit" answered; waiting for "disc" to leave
};

enum class Input {
    Hello,
    Configure,         // "\cfg ..."
    SendLog,           // "\slg"
    NextChunk,         // "\sl!"
    Announce,          // "\can ..." (also a malformed one: it is answered with nothing granted)
    Fetch,             // "\get ..." after the window was granted
    Credit,            // "\crd ..." after the window was granted
    Unreadable,        // "\get" or "\crd" after the window was granted that cannot be read
    NotGranted,        // "\get" or "\crd" without the window: a plain client's stray text
    Exit,
    LogChanged,        // the change check found the log changed
};
inline constexpr int kInputCount = int(Input::LogChanged) + 1;
inline constexpr int kStateCount = int(State::Closing) + 1;

enum class Action {
    Ignore,
    Greet,               // the greeting
    Configure,           // store and answer ("cfgk"/"cfg!")
    StopThenConfigure,   // end the negotiated transfer with "done" where it got to, then configure
    StartPlain,          // a new plain transfer (one in progress is dropped: the plain level's rule)
    NextChunk,           // the next chunk, or "log."
    Answer,              // "will ..."
    StartFetch,          // a negotiated transfer
    StopThenFetch,       // end the transfer in progress with "done", then start the new one
    AddCredit,
    Close,               // end the connection (a message that cannot be read)
    SayGoodbye,          // "disc", then close
    Notify,              // "lupd" (once until the next fetch), or a follow stream's next transfer
    NotifyAfter,         // keep the change and announce it when the transfer is sent
    KeepQuiet,           // note the change without a word: the client has not configured yet
};

Action actionFor(State state, Input input);

const char* nameOf(State state);
const char* nameOf(Input input);
const char* nameOf(Action action);

}  // namespace session
