// Calls a stop function when SIGINT or SIGTERM arrives, for as long as the object lives.
#pragma once

#include <functional>
#include <thread>

#include "SignalPipe.h"

// The signal handlers only write to a pipe; a watcher thread calls stop, again every tenth of a
// second until the object ends, since a signal may come before the thing to stop has started.
// Throws std::system_error when the pipe cannot be made.
class SignalStop {
public:
    explicit SignalStop(std::function<void()> stop);
    // Gives the previous handlers back.
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

private:
    void watch();

    std::function<void()> m_stop;
    SignalPipe m_signals;
    std::thread m_thread;
};
