// GET /api/dependencies: which settings only take effect under a value of another one.
#pragma once

#include "Routes.h"

// {"dependencies":[{"master":K,"values":[V...],"dependents":[K...],"reason":TEXT}...]}: the
// table the command line's list marks inactive settings from.
Reply settingDependencyTable(ServedCamera& camera, const HttpRequest& request);
