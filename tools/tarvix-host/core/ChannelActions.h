// Actions that run a controller operation on each of the run's channels.
#pragma once

#include <functional>
#include <string>

#include "Commands.h"
#include "ISensorController.h"

class Channel;

using ChannelAction = std::function<bool(Channel&)>;

// Runs action on every channel, in channel order; false when any of them reported a failure.
Action onEachChannel(ChannelAction action);
// "label: ok" or "label: failed" after the controller operation called with value.
ChannelAction setTo(const std::string& label, bool (ISensorController::*operation)(int), int32_t value);
