// Turns SIGINT and SIGTERM into an ordinary event on the Qt event loop (self-pipe), so that a stop
// request ends the program between handlers, never inside one. One instance at a time; loop thread.
#pragma once

#include "base/UniqueFd.h"

#include <QSocketNotifier>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class SignalBridge {
public:
    explicit SignalBridge(std::initializer_list<int> signalNumbers);
    ~SignalBridge();  // restores the previous handlers
    SignalBridge(const SignalBridge&) = delete;
    SignalBridge& operator=(const SignalBridge&) = delete;

    // False when the signals could not be caught (no pipe, or another bridge exists): they then keep
    // their previous effect, which for SIGTERM is to end the program at once. Callers say so.
    bool isValid() const { return m_notifier != nullptr; }

    // Raised on the loop thread for each signal received.
    std::function<void(int signalNumber)> onSignal;

private:
    void readPipe();

    UniqueFd m_readEnd;
    UniqueFd m_writeEnd;  // written by the signal handler, which knows it as a plain number
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::vector<int> m_signals;
    std::vector<struct sigaction> m_previous;
};
