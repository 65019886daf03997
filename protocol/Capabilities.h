// What a client can do and what a service will do beyond the plain messages: the announcement a client
// sends right before its configuration ("\can ...") and the service's answer ("will ..."). Both are one
// line ended by LF; unknown words are ignored, so either side may learn more words later. Pure; any thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace protocol {

inline constexpr char kAnnounceWord[] = "\\can";
inline constexpr char kAnswerWord[] = "will";
// An announcement or answer longer than this (LF included) is not one.
inline constexpr qsizetype kMaxCapabilityLine = 256;

struct Capabilities {
    // Data messages with length and offset, sent ahead within the credit. The announcement carries the
    // credit the client grants first (bytes of message bodies); the answer carries no number.
    bool window = false;
    qint64 credit = 0;
    bool zlib = false;   // bodies deflated (zlib format)
    bool since = false;  // fetches of what was appended since an earlier transfer
    // (only with `since`) the service sends every appended byte on its own after the first transfer,
    // and a fetch names the bytes it continues (a checksum of the copy's last bytes)
    bool follow = false;

    bool operator==(const Capabilities&) const = default;
};

// "\can window=<credit>[ zlib][ since][ follow]\n". A client that does not ask for the window announces nothing.
QByteArray announcement(const Capabilities& wanted);
// "will window[ zlib][ since][ follow]\n", or "will\n" when the service takes none of them.
QByteArray answer(const Capabilities& granted);

// The words of an announcement line (from "\can" through its LF, in any case). Nothing when the line is
// malformed: no LF within kMaxCapabilityLine, or a window without a credit of 1 to kMaxCredit bytes.
std::optional<Capabilities> parseAnnouncement(QByteArrayView line);
std::optional<Capabilities> parseAnswer(QByteArrayView line);

// What the service grants for an announcement: the window only with a credit, compression and
// incremental fetches only inside the window, the follow stream only with incremental fetches.
Capabilities grantFor(const Capabilities& announced, bool zlibAvailable = true);

inline constexpr qint64 kMaxCredit = qint64(1) << 30;

}  // namespace protocol
