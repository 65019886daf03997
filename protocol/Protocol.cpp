/*
 * Builds the fixed wire texts by joining the header's constants, and cuts a message's parameter
 * out by position alone, without looking at its word.
 */
#include "protocol/Protocol.h"

namespace protocol {

QByteArray versionText()
{
    return QByteArray::number(kVersionMajor) + '.' + QByteArray::number(kVersionMinor) + '.' +
           QByteArray::number(kVersionRevision);
}

QByteArray statusText()
{
    return "Halvoran v" + versionText() + " Ready";
}

QByteArray greeting()
{
    return QByteArray(kGreetingWord) + ' ' + statusText();
}

QByteArray logDataMessage(const QByteArray& chunk)
{
    return QByteArray(kLogData) + ' ' + chunk;
}

QByteArray configMessage(qint64 tailLength, const QByteArray& logPath)
{
    return QByteArray(kConfigure) + ' ' + kKeyTailLength + '=' + QByteArray::number(tailLength) + ';' +
           kKeyLogPath + '=' + logPath + ';';
}

QByteArray parameter(const QByteArray& message)
{
    // Five bytes hold only the word and its blank, so "logd " gives empty and "logd x" gives "x".
    return message.size() < 6 ? QByteArray() : message.mid(5);
}

}  // namespace protocol
