// The command line's options, in front of its commands, and the --help text.
#pragma once

#include <string>
#include <vector>

#include "Options.h"

// Throws BadInput for an unknown option or a missing or bad option value.
Options parseOptions(const std::vector<std::string>& arguments);

std::string helpText();
