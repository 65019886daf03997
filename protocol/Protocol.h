// The texts both programs put on the wire: message words, the line-break marker, the chunk size and
// the greeting built from the service's version. Constants and pure functions; any thread.
#pragma once

#include "protocol/Version.h"   // kVersionMajor, kVersionMinor, kVersionRevision (generated)

#include <QByteArray>

namespace protocol {

// The TCP port the service listens on and the client connects to unless told otherwise.
inline constexpr int kDefaultPort = 5998;

// Bytes of encoded log text carried by one "logd" message at most.
inline constexpr int kChunkSize = 5000;

// Stands for one line break inside transferred log text: less-than, bar, b, r, backslash, greater-than.
inline constexpr char kLineBreakMarker[] = "<|br\\>";
inline constexpr int kLineBreakMarkerLength = 6;

// Client to service. The service compares them after lower-casing the message.
inline constexpr char kHello[] = "hello";
inline constexpr char kExit[] = "exit";
inline constexpr char kConfigure[] = "\\cfg";
inline constexpr char kSendLog[] = "\\slg";
inline constexpr char kNextChunk[] = "\\sl!";
inline constexpr char kKeyTailLength[] = "numb";
inline constexpr char kKeyLogPath[] = "logp";

// Service to client. A client recognises them by their first four characters.
inline constexpr char kGreetingWord[] = "helo";
inline constexpr char kConfigAccepted[] = "cfgk";
inline constexpr char kConfigRefused[] = "cfg!";
inline constexpr char kLogData[] = "logd";
inline constexpr char kLogEnd[] = "log.";
inline constexpr char kDisconnect[] = "disc";
inline constexpr char kLogUpdated[] = "lupd";

QByteArray versionText();                        // "1.0.12"
QByteArray statusText();                         // "Halvoran v1.0.12 Ready"
QByteArray greeting();                           // "helo Halvoran v1.0.12 Ready"
QByteArray logDataMessage(const QByteArray& chunk);  // "logd " + chunk
// "\cfg numb=<tailLength>;logp=<path>;": what a client sends to configure the service.
QByteArray configMessage(qint64 tailLength, const QByteArray& logPath);
// Everything from the sixth byte on (the first five being the command word and its blank); empty
// for shorter messages.
QByteArray parameter(const QByteArray& message);

}  // namespace protocol
