// Turns SIGTERM and SIGINT into a Qt signal on the main thread, so a stop request is handled by the
// event loop like any other event. One instance at a time; create and destroy it on the main thread.
#pragma once

#include <QObject>

#include <csignal>

class QSocketNotifier;

namespace hv::host {

class StopSignal : public QObject {
    Q_OBJECT
public:
    explicit StopSignal(QObject* parent = nullptr);
    ~StopSignal() override;

    bool isActive() const { return m_notifier != nullptr; }

signals:
    void stopRequested(int signalNumber);

private:
    void drain();

    int m_fds[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
    struct sigaction m_oldTerm {};
    struct sigaction m_oldInt {};
};

} // namespace hv::host
