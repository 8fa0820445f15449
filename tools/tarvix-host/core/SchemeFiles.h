// The scheme files as saved, beside the controller's schemes: what export writes and what a run
// would lose at exit.
#pragma once

#include <cstddef>
#include <vector>

#include "ISensorController.h"

class Channel;

// The records of a scheme's file, in file order; empty when it cannot be read.
std::vector<KeyVal> savedRecords(const Channel& ch, int scheme);

// The number of records of the channel's current scheme file whose value the controller holds
// otherwise; scheme is set to the current scheme.
size_t unsavedSettings(Channel& ch, int& scheme);
