// The interactive prompt on a terminal: each line is checked and run at once; bad input is
// reported and the prompt goes on.
#pragma once

#include <string>

#include "HostRun.h"

// historyFile: where the line history is kept between runs ("" keeps none).
void runPrompt(HostRun& run, Context& context, const std::string& historyFile);
