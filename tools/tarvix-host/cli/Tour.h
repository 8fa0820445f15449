// The guided tour: the library on a fresh temporary device, each step with a line that explains it.
#pragma once

#include "Options.h"

// The exit status of the tour. Throws BadInput when the options do not fit it.
int runTour(const Options& options);
