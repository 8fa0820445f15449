// The measure command's row, the same whether or not this program was built with Little CMS.
#include "MeasureCommand.h"

namespace {

const std::vector<CommandRow> kCommands = {
    {"measure", "", "", "measures picture quality on the chart: colour error, noise, tone, sharpness, and their change",
     parseMeasure},
};

} // namespace

const std::vector<CommandRow>& measureCommandRows() { return kCommands; }
