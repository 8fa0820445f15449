// The interactive prompt: each line is checked and run at once; bad input does not end it.
#pragma once

#include <string>

#include "HostRun.h"

// historyFile: where the line history is kept between runs ("" keeps none).
void runPrompt(HostRun& run, Context& context, const std::string& historyFile);
