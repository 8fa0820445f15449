// Why the controller refused to save the current scheme, in words a user can act on.
#pragma once

#include <string>

#include "ISensorController.h"

// The cause of flush's result (not SNS_SUCCESS) with the values behind it: "the time window ends
// before it starts: 23:00–01:00" for 507. Reads the window through getParameter.
std::string saveRefusal(ISensorController& sensor, int result);
