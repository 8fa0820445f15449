// Actions that run a controller operation on each of the run's channels.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Commands.h"
#include "ISensorController.h"

class Channel;
struct ApplyResult;

using ChannelAction = std::function<bool(Channel&)>;

// Runs action on every channel, in channel order; false when any of them reported a failure.
Action onEachChannel(ChannelAction action);
// "label: ok" or "label: failed" after the controller operation called with value.
ChannelAction setTo(const std::string& label, bool (ISensorController::*operation)(int), int32_t value);
// Applies the pairs through the settings service on every channel: "label: ok", "label: failed
// (result)" when the controller refused one, "label: refused: why" when the settings document did.
Action applyOnEachChannel(const std::string& label, std::vector<KeyVal> pairs, bool force);
// What one channel's apply says; returns whether it succeeded.
bool sayApplied(Channel& ch, const std::string& label, const ApplyResult& result);
