// The session's table: every message in every state, against the answers written out here by state.
#include "service/SessionRules.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace session;

TEST(SessionRules, EveryMessageInEveryState)
{
    using A = Action;
    // Columns: Fresh, Ready, PlainTransfer, NegotiatedTransfer, Closing.
    const struct {
        Input input;
        Action actions[kStateCount];
    } rows[] = {
        {Input::Hello, {A::Greet, A::Greet, A::Greet, A::Greet, A::Ignore}},
        // Only a negotiated transfer is ended first: a plain client keeps today's bytes.
        {Input::Configure, {A::Configure, A::Configure, A::Configure, A::StopThenConfigure, A::Ignore}},
        {Input::SendLog, {A::StartPlain, A::StartPlain, A::StartPlain, A::StartPlain, A::Ignore}},
        {Input::NextChunk, {A::Ignore, A::Ignore, A::NextChunk, A::Ignore, A::Ignore}},
        {Input::Announce, {A::Answer, A::Answer, A::Answer, A::Answer, A::Ignore}},
        {Input::Fetch, {A::StartFetch, A::StartFetch, A::StartFetch, A::StopThenFetch, A::Ignore}},
        {Input::Credit, {A::AddCredit, A::AddCredit, A::AddCredit, A::AddCredit, A::Ignore}},
        {Input::Unreadable, {A::Close, A::Close, A::Close, A::Close, A::Ignore}},
        {Input::NotGranted, {A::Ignore, A::Ignore, A::Ignore, A::Ignore, A::Ignore}},
        {Input::Exit, {A::SayGoodbye, A::SayGoodbye, A::SayGoodbye, A::SayGoodbye, A::Ignore}},
        // No notice before the client configured; none in the middle of a transfer.
        {Input::LogChanged, {A::KeepQuiet, A::Notify, A::NotifyAfter, A::NotifyAfter, A::Ignore}},
    };
    ASSERT_EQ(int(std::size(rows)), kInputCount);
    for (int i = 0; i < kInputCount; ++i) {
        ASSERT_EQ(int(rows[i].input), i);
        for (int s = 0; s < kStateCount; ++s)
            EXPECT_STREQ(nameOf(actionFor(State(s), Input(i))), nameOf(rows[i].actions[s]))
                << nameOf(Input(i)) << " in " << nameOf(State(s));
    }
}
