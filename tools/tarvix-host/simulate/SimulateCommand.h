// simulate-day: a day of light replayed on a copy of the device root, on the simulated clock.
#pragma once

#include <vector>

#include "Args.h"
#include "Commands.h"

Action parseSimulateDay(const Args& args);

const std::vector<CommandRow>& simulateCommandRows();
