// Test helper: records the service's journal lines (its qWarning/qInfo messages) while it lives.
#pragma once

#include <QStringList>
#include <QtGlobal>

class JournalRecorder {
public:
    // Sets s_lines first, so a message that comes right after the installation already has a list.
    JournalRecorder() { s_lines = &m_lines; m_previous = qInstallMessageHandler(&record); }
    ~JournalRecorder()
    {
        qInstallMessageHandler(m_previous);
        s_lines = nullptr;
    }
    JournalRecorder(const JournalRecorder&) = delete;
    JournalRecorder& operator=(const JournalRecorder&) = delete;

    const QStringList& lines() const { return m_lines; }
    // Lines that contain `text`.
    QStringList matching(const QString& text) const { return m_lines.filter(text); }

private:
    // Static because Qt takes a plain function pointer. It does not call the previous handler, so
    // recorded messages are not printed.
    static void record(QtMsgType, const QMessageLogContext&, const QString& message)
    {
        if (s_lines)
            s_lines->append(message);
    }

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
    // Shared by every recorder, so only one may live at a time.
    static inline QStringList* s_lines = nullptr;
};
