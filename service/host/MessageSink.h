// The one seam through which the run modes show their messages: a message box with a display, the
// terminal without one, a recorder in tests. Main thread only.
#pragma once

#include <QString>

#include <cstdio>

namespace hv::host {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // An information icon, title "Halvoran".
    virtual void information(const QString& text) = 0;
    // An error icon, title "Halvoran".
    virtual void error(const QString& text) = 0;
};

// Information on standard output, errors on standard error, each followed by a line break.
class ConsoleMessageSink : public MessageSink {
public:
    ConsoleMessageSink(std::FILE* out = stdout, std::FILE* err = stderr);
    void information(const QString& text) override;
    void error(const QString& text) override;

private:
    std::FILE* m_out;
    std::FILE* m_err;
};

} // namespace hv::host
