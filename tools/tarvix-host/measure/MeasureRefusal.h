// Why a channel's frame cannot be measured: the measure command and the page's route refuse
// alike.
#pragma once

#include <optional>
#include <string>

#include "FrameEffects.h"

// "the thermal scene holds no chart", or "the chart is out of place (mirror)" for values that
// move the chart from where the scene draws it; nothing when the frame can be measured.
std::optional<std::string> measureRefusal(int processorChannel, const simframe::Settings& values);
