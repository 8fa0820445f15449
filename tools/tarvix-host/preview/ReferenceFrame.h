// A frame as other values would make it, without applying them: the compare view's reference.
#pragma once

#include <string>
#include <vector>

#include "SimCamera.h"
#include "ISensorController.h"

// The PNG of the processor channel's frame with the values it holds now, each of values'
// settings that the controller hands to the processor as it stands put in its command's place;
// empty for a channel the processor does not have. Settings the controller translates or sends
// elsewhere keep what the processor holds.
std::string referencePng(const SimCamera& camera, int processorChannel, const std::vector<KeyVal>& values);
