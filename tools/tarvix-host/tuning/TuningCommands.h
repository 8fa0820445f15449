// Commands for tuning files (export, import) and for comparing schemes (diff).
#pragma once

#include <vector>

#include "Args.h"
#include "Commands.h"

Action parseExport(const Args& args);
Action parseImport(const Args& args);
Action parseDiff(const Args& args);

const std::vector<CommandRow>& tuningCommandRows();
