// The program's one command table, composed of its front ends' rows in the order help lists them.
#include "Commands.h"

#include "MeasureCommand.h"
#include "Parsers.h"
#include "ServeCommand.h"
#include "SimulateCommand.h"
#include "SnapshotCommand.h"
#include "TuningCommands.h"

namespace {

std::vector<CommandRow> composedRows()
{
    std::vector<CommandRow> rows;
    for (const auto* part : {&cliCommandRows(), &tuningCommandRows(), &previewCommandRows(), &measureCommandRows(),
                             &serveCommandRows(), &simulateCommandRows(), &programCommandRows()})
        rows.insert(rows.end(), part->begin(), part->end());
    return rows;
}

} // namespace

const std::vector<CommandRow>& commandRows()
{
    static const std::vector<CommandRow> rows = composedRows();
    return rows;
}
