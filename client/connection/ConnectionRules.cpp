/*
 * Answers what to do with an input in a given state by a lookup in one constant table, and turns
 * states, inputs and actions into printable names. The lookup keeps no state and carries nothing
 * out: the caller passes in its current state, gets an Action back and performs it. Enumerator
 * values serve directly as indexes, so the table and the three name lists depend on the
 * declaration order in the header.
 */
#include "client/connection/ConnectionRules.h"

namespace connection {

namespace {

using A = Action;
// The sizes follow the last enumerators, now 7 states and 16 inputs. An enumerator inserted before
// the last one enlarges the table, and a row or cell left out is zero-filled without a compile
// error, which reads as Ignore.
constexpr int kS = kStateCount;
constexpr int kI = kInputCount;

// Rows: inputs in the order of Input; columns: Greeting, Configuring, Ready, Streaming, PlainTransfer,
// NegotiatedTransfer, Dropping.
constexpr Action kTable[kI][kS] = {
    /* Greeting         */ {A::Greet, A::Greet, A::Greet, A::Greet, A::Greet, A::Greet, A::Greet},
    /* Answer           */ {A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer},
    /* ConfigAccepted   */ {A::Accepted, A::Accepted, A::Accepted, A::Accepted, A::Accepted, A::Accepted, A::AcceptedWhileDropping},
    /* ConfigRefused    */ {A::Refused, A::Refused, A::Refused, A::Refused, A::RefusedFetch, A::RefusedFetch, A::RefusedWhileDropping},
    /* FirstChunk       */ {A::StartUnasked, A::StartUnasked, A::StartUnasked, A::StartUnasked, A::Chunk, A::Chunk, A::StartUnasked},
    /* MoreChunk        */ {A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk},
    /* LogEnd           */ {A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog},
    /* LogChanged       */ {A::NoticeFetch, A::HoldNotice, A::NoticeFetch, A::NoticeFetch, A::NoticeFetch, A::NoticeFetch, A::NoticeFetch},
    /* Transfer         */ {A::BeginPushed, A::BeginPushed, A::BeginPushed, A::BeginPushed, A::UnexpectedTransfer, A::BeginTransfer, A::DropHeader},
    /* Data             */ {A::DataOutOfPlace, A::DataOutOfPlace, A::DataOutOfPlace, A::DataOutOfPlace, A::DataOutOfPlace, A::AddData, A::DropData},
    /* Done             */ {A::EndOutOfPlace, A::EndOutOfPlace, A::EndOutOfPlace, A::EndOutOfPlace, A::EndOutOfPlace, A::FinishTransfer, A::DropDone},
    /* Goodbye          */ {A::Leave, A::Leave, A::Leave, A::Leave, A::Leave, A::Leave, A::Leave},
    /* Unreadable       */ {A::Fault, A::Fault, A::Fault, A::Fault, A::Fault, A::Fault, A::Fault},
    /* AskLog           */ {A::Hold, A::Hold, A::Fetch, A::Ignore, A::Hold, A::Hold, A::Hold},
    /* ConfigureChanged */ {A::ResetCopy, A::ResetCopy, A::ResetCopy, A::StartDrop, A::ResetCopy, A::StartDrop, A::Configure},
    /* ConfigureSame    */ {A::Configure, A::Configure, A::Configure, A::Configure, A::Configure, A::Configure, A::Configure},
};

}  // namespace

// Both arguments must be declared enumerators, since neither index is range-checked.
Action actionFor(State state, Input input)
{
    // Row first, then column: Transfer (8) while Dropping (6) gives DropHeader, while the same
    // input in NegotiatedTransfer (5) gives BeginTransfer. AskLog shows why the state matters: it
    // fetches in Ready, is ignored in Streaming and is held in the other five.
    return kTable[int(input)][int(state)];
}

// The returned text is a string literal, so callers may keep the pointer and must not free it;
// this holds for the other two overloads as well.
const char* nameOf(State state)
{
    static const char* const names[] = {"Greeting",      "Configuring",        "Ready",   "Streaming",
                                        "PlainTransfer", "NegotiatedTransfer", "Dropping"};
    return names[int(state)];
}

const char* nameOf(Input input)
{
    // Must list the inputs in enum order, like the table's rows; a swapped pair would compile and
    // merely print the wrong name.
    static const char* const names[] = {"Greeting", "Answer",     "ConfigAccepted", "ConfigRefused", "FirstChunk",
                                        "MoreChunk", "LogEnd",    "LogChanged",     "Transfer",      "Data",
                                        "Done",     "Goodbye",    "Unreadable",     "AskLog",        "ConfigureChanged",
                                        "ConfigureSame"};
    return names[int(input)];
}

const char* nameOf(Action action)
{
    // The length comes from the list itself, not from the enum, so a new Action needs its name at
    // the same position. Fault, for example, is 25 and picks the 26th entry.
    static const char* const names[] = {
        "Ignore",        "Greet",          "TakeAnswer",         "Accepted",     "AcceptedWhileDropping",
        "Refused",       "RefusedFetch",   "RefusedWhileDropping", "StartUnasked", "Chunk",
        "AppendChunk",   "CompleteLog",    "NoticeFetch",        "HoldNotice",   "BeginPushed",
        "BeginTransfer", "AddData",        "FinishTransfer",     "DropHeader",   "DropData",
        "DropDone",      "UnexpectedTransfer", "DataOutOfPlace", "EndOutOfPlace", "Leave",
        "Fault",         "Fetch",          "Hold",               "ResetCopy",    "StartDrop",
        "Configure"};
    return names[int(action)];
}

}  // namespace connection
