// measure: picture quality as numbers on the visible scene's chart, with the change since the
// run's last measure.
#pragma once

#include <vector>

#include "Args.h"
#include "Commands.h"

Action parseMeasure(const Args& args);

const std::vector<CommandRow>& measureCommandRows();
