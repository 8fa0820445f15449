// snapshot FILE: one frame of the simulated camera as its settings make it.
#pragma once

#include <vector>

#include "Args.h"
#include "Commands.h"

Action parseSnapshot(const Args& args);

const std::vector<CommandRow>& previewCommandRows();
