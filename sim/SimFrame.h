// The simulated camera's picture: a channel's scene rendered with the values its processor holds.
#pragma once

#include "FrameEffects.h"

namespace simframe {

// The frame of processor channel 0 or 1 as its current values make it; the same state gives
// the same frame. An unknown channel shows the visible scene with no values held.
Frame renderFrame(int channel);
// The frame of a channel's scene under the given values.
Frame renderFrame(int channel, const Settings& settings);

} // namespace simframe
