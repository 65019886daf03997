/*
 * Runs one HvTail per source and joins their outputs: what a tail prints goes into the merge,
 * which hands lines back through emitLines, where each gets its source's prefix on the way to the
 * shared sink. The merge is told when a source's first tail has settled, and a single-shot timer
 * releases it if that takes too long. A closed sink stops the tails, and the last source to finish
 * raises the one exit status.
 */
#include "tools/hvtail/MultiTail.h"

MultiTail::MultiTail(const TailOptions& options, std::function<bool(QByteArrayView)> writeOut,
                     std::function<void(const QString&)> writeErr)
    : m_writeOut(std::move(writeOut)),
      m_merge(int(options.sources.size()), options.format.isEmpty() ? nullptr : LogFormat::fromText(options.format),
              [this](int source, QByteArrayView lines) { emitLines(source, lines); }),
      m_sources(std::size_t(options.sources.size()))
{
    for (int i = 0; i < int(m_sources.size()); ++i) {
        const ServiceAddress& address = options.sources[i];
        TailOptions own = options;
        own.sources.clear();
        own.host = address.host();
        own.path = address.path();
        own.label = address.name();
        own.retryUnreached = true;
        Source& source = m_sources[std::size_t(i)];
        source.prefix = address.name().toUtf8() + '\t';
        source.tail = std::make_unique<HvTail>(
            own,
            [this, i](QByteArrayView lines) {
                // The flag is read after the merge has taken the lines, so a write that fails
                // during this call already tells the tail that the output is closed.
                m_merge.take(i, lines);
                return m_outputOpen;
            },
            writeErr);
        source.tail->onFirstTail = [this, i] { m_merge.settle(i); };
        source.tail->onFinished = [this, i](int status) { sourceFinished(i, status); };
    }
    m_firstTailWait.setSingleShot(true);
    QObject::connect(&m_firstTailWait, &QTimer::timeout, [this] { m_merge.release(); });
}

void MultiTail::start()
{
    // Runs before the tails start: if they all finished inside start(), sourceFinished has to find
    // this timer running to stop it.
    m_firstTailWait.start(kFirstTailWaitMs);
    for (Source& source : m_sources)
        source.tail->start();
}

void MultiTail::stop()
{
    for (Source& source : m_sources)
        source.tail->stop();
}

void MultiTail::emitLines(int source, QByteArrayView lines)
{
    if (!m_outputOpen)
        return;
    // Every line with its source's name, in one write: lines of two sources never mix.
    const QByteArray& prefix = m_sources[std::size_t(source)].prefix;
    QByteArray out;
    // For "a\nb\n" and prefix "web1\t" the result is "web1\ta\nweb1\tb\n".
    out.reserve(lines.size() + prefix.size() * (lines.count('\n') + 1));
    qsizetype from = 0;
    while (from < lines.size()) {
        qsizetype lf = lines.indexOf('\n', from);
        const qsizetype end = lf < 0 ? lines.size() : lf + 1;
        out += prefix;
        out += lines.sliced(from, end - from);
        if (lf < 0)
            out += '\n';
        from = end;
    }
    if (!m_writeOut(out)) {
        // Nobody reads the output any more: every source ends quietly.
        m_outputOpen = false;
        // The flag is already false, so lines a stopping tail still delivers return at the top of
        // emitLines.
        stop();
    }
}

void MultiTail::sourceFinished(int source, int status)
{
    Source& s = m_sources[std::size_t(source)];
    s.finished = true;
    s.status = status;
    for (const Source& other : m_sources)
        if (!other.finished)
            return;
    if (m_finished)
        return;
    m_finished = true;
    m_firstTailWait.stop();
    int result = HvTail::Done;
    for (const Source& other : m_sources)
        if (other.status != HvTail::Done)
            result = other.status;
    if (onFinished)
        onFinished(result);
}
