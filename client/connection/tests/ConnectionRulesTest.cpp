// The client's table: every message and request in every state, against the answers written out here
// by state.
#include "client/connection/ConnectionRules.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace connection;

TEST(ConnectionRules, EveryMessageInEveryState)
{
    using A = Action;
    // Columns: Greeting, Configuring, Ready, Streaming, PlainTransfer, NegotiatedTransfer, Dropping.
    const struct {
        Input input;
        Action actions[kStateCount];
    } rows[] = {
        {Input::Greeting, {A::Greet, A::Greet, A::Greet, A::Greet, A::Greet, A::Greet, A::Greet}},
        {Input::Answer,
         {A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer, A::TakeAnswer}},
        // An answer during a drop ends it only once no dropped transfer is open.
        {Input::ConfigAccepted,
         {A::Accepted, A::Accepted, A::Accepted, A::Accepted, A::Accepted, A::Accepted, A::AcceptedWhileDropping}},
        {Input::ConfigRefused,
         {A::Refused, A::Refused, A::Refused, A::Refused, A::RefusedFetch, A::RefusedFetch, A::RefusedWhileDropping}},
        {Input::FirstChunk,
         {A::StartUnasked, A::StartUnasked, A::StartUnasked, A::StartUnasked, A::Chunk, A::Chunk, A::StartUnasked}},
        {Input::MoreChunk,
         {A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk, A::AppendChunk,
          A::AppendChunk}},
        {Input::LogEnd,
         {A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog, A::CompleteLog,
          A::CompleteLog}},
        // A notice before the level is known waits for the answer, whose "cfgk" fetches anyway.
        {Input::LogChanged,
         {A::NoticeFetch, A::HoldNotice, A::NoticeFetch, A::NoticeFetch, A::NoticeFetch, A::NoticeFetch,
          A::NoticeFetch}},
        // A transfer nobody asked for is the follow stream's; during a drop it is the old configuration's.
        {Input::Transfer,
         {A::BeginPushed, A::BeginPushed, A::BeginPushed, A::BeginPushed, A::UnexpectedTransfer, A::BeginTransfer,
          A::DropHeader}},
        {Input::Data,
         {A::DataOutOfPlace, A::DataOutOfPlace, A::DataOutOfPlace, A::DataOutOfPlace, A::DataOutOfPlace, A::AddData,
          A::DropData}},
        {Input::Done,
         {A::EndOutOfPlace, A::EndOutOfPlace, A::EndOutOfPlace, A::EndOutOfPlace, A::EndOutOfPlace,
          A::FinishTransfer, A::DropDone}},
        {Input::Goodbye, {A::Leave, A::Leave, A::Leave, A::Leave, A::Leave, A::Leave, A::Leave}},
        {Input::Unreadable, {A::Fault, A::Fault, A::Fault, A::Fault, A::Fault, A::Fault, A::Fault}},
        // No fetch at an unknown level, across a transfer, during a drop or beside the follow stream.
        {Input::AskLog, {A::Hold, A::Hold, A::Fetch, A::Ignore, A::Hold, A::Hold, A::Hold}},
        // Whatever of the old configuration may still come is dropped; otherwise the copy starts afresh.
        {Input::ConfigureChanged,
         {A::ResetCopy, A::ResetCopy, A::ResetCopy, A::StartDrop, A::ResetCopy, A::StartDrop, A::Configure}},
        {Input::ConfigureSame,
         {A::Configure, A::Configure, A::Configure, A::Configure, A::Configure, A::Configure, A::Configure}},
    };
    ASSERT_EQ(int(std::size(rows)), kInputCount);
    for (int i = 0; i < kInputCount; ++i) {
        ASSERT_EQ(int(rows[i].input), i);
        for (int s = 0; s < kStateCount; ++s)
            EXPECT_STREQ(nameOf(actionFor(State(s), Input(i))), nameOf(rows[i].actions[s]))
                << nameOf(Input(i)) << " in " << nameOf(State(s));
    }
}
