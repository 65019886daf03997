/*
 * Writes each message as UTF-8 with a line break to one of two C streams, which are used but not
 * closed here.
 */
#include "service/host/MessageSink.h"

namespace hv::host {

namespace {
void writeLine(std::FILE* to, const QString& text)
{
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    // Without the flush, text sent to a pipe or file could wait in the stream's buffer.
    std::fflush(to);
}
} // namespace

ConsoleMessageSink::ConsoleMessageSink(std::FILE* out, std::FILE* err) : m_out(out), m_err(err) {}

void ConsoleMessageSink::information(const QString& text)
{
    writeLine(m_out, text);
}

void ConsoleMessageSink::error(const QString& text)
{
    writeLine(m_err, text);
}

} // namespace hv::host
