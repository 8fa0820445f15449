// The number of diagnostics messages an operation writes or suppresses: each one re-reads the
// debug control file, so the count is the number of control-file checks in the operation's floor.
#pragma once

#include <functional>

#include "TestSupport.h"

// Runs op once with every message class switched on and counts the messages it wrote; the
// control file of root is removed again afterwards (the default level).
int messagesOf(const DeviceRoot& root, const std::function<void()>& op);
