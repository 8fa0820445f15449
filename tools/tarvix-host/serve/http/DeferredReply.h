// An answer that waits for something to happen without holding one of the server's threads: the
// server parks the request, lets it wait, and asks for the answer once it is woken.
#pragma once

#include <functional>

#include "Routes.h"

class DeferredReply {
public:
    virtual ~DeferredReply() = default;

    // Begins the wait: wake is called once, from any thread, when the answer is due. False when
    // it is due at once (then wake is never called).
    virtual bool wait(std::function<void()> wake) = 0;
    // The answer, once woken or refused a wait.
    virtual Reply reply() = 0;
};
