/*
 * Answers what to do with an input in a given state by one lookup in a constant table, and gives
 * the names of the three enums as text. Nothing here remembers a state: the caller passes it in
 * and makes any change itself. The table and the name lists are indexed by enumerator value, so
 * their order must follow the enums in the header.
 */
#include "service/SessionRules.h"

namespace session {

namespace {

using A = Action;
// An extra row or column fails to compile, but a missing one is zero-filled, which reads as
// Action::Ignore.
constexpr int kS = kStateCount;
constexpr int kI = kInputCount;

// Rows: inputs in the order of Input; columns: Fresh, Ready, PlainTransfer, NegotiatedTransfer, Closing.
constexpr Action kTable[kI][kS] = {
    /* Hello        */ {A::Greet, A::Greet, A::Greet, A::Greet, A::Ignore},
    /* Configure    */ {A::Configure, A::Configure, A::Configure, A::StopThenConfigure, A::Ignore},
    /* SendLog      */ {A::StartPlain, A::StartPlain, A::StartPlain, A::StartPlain, A::Ignore},
    /* NextChunk    */ {A::Ignore, A::Ignore, A::NextChunk, A::Ignore, A::Ignore},
    /* Announce     */ {A::Answer, A::Answer, A::Answer, A::Answer, A::Ignore},
    /* Fetch        */ {A::StartFetch, A::StartFetch, A::StartFetch, A::StopThenFetch, A::Ignore},
    /* Credit       */ {A::AddCredit, A::AddCredit, A::AddCredit, A::AddCredit, A::Ignore},
    /* Unreadable   */ {A::Close, A::Close, A::Close, A::Close, A::Ignore},
    /* NotGranted   */ {A::Ignore, A::Ignore, A::Ignore, A::Ignore, A::Ignore},
    /* Exit         */ {A::SayGoodbye, A::SayGoodbye, A::SayGoodbye, A::SayGoodbye, A::Ignore},
    /* LogChanged   */ {A::KeepQuiet, A::Notify, A::NotifyAfter, A::NotifyAfter, A::Ignore},
};

}  // namespace

Action actionFor(State state, Input input)
{
    // Input first, then state: Fetch (5) in NegotiatedTransfer (3) gives StopThenFetch.
    return kTable[int(input)][int(state)];
}

const char* nameOf(State state)
{
    static const char* const names[] = {"Fresh", "Ready", "PlainTransfer", "NegotiatedTransfer", "Closing"};
    return names[int(state)];
}

const char* nameOf(Input input)
{
    static const char* const names[] = {"Hello", "Configure", "SendLog", "NextChunk", "Announce", "Fetch",
                                        "Credit", "Unreadable", "NotGranted", "Exit", "LogChanged"};
    return names[int(input)];
}

const char* nameOf(Action action)
{
    // Same order as Action; an enumerator inserted midway shifts the names after it unless it is
    // added here too.
    static const char* const names[] = {"Ignore", "Greet", "Configure", "StopThenConfigure", "StartPlain",
                                        "NextChunk", "Answer", "StartFetch", "StopThenFetch", "AddCredit",
                                        "Close", "SayGoodbye", "Notify", "NotifyAfter", "KeepQuiet"};
    return names[int(action)];
}

}  // namespace session
