// Host threads calling the locked operations back to back.
#include "HostLoad.h"

#include <functional>
#include <string>

#include "WorkerWatch.h"

namespace {

using Operation = std::function<void(ISensorController&)>;

// Every operation that takes the lock, except the three that would change what the worker
// decides: setParamScheme, setParamMode and resetParameters (which turns the scheme rule off).
const std::vector<Operation>& lockedOperations()
{
    static const std::vector<Operation> table = {
        [](ISensorController& c) { c.setParameters("(34,50)(2337,50)", true); },
        [](ISensorController& c) { c.setParameter(KEY_BRIGHTNESS, 50, true); },
        [](ISensorController& c) {
            int v = 0;
            c.getParameter(KEY_BRIGHTNESS, v);
        },
        [](ISensorController& c) {
            std::string out;
            c.getParameters("(34,2337)", out);
        },
        [](ISensorController& c) {
            std::string out;
            c.getAllParameters(out);
        },
        [](ISensorController& c) { c.flush(); },
        [](ISensorController& c) {
            int s = 0;
            c.getParamScheme(s);
        },
        [](ISensorController& c) {
            int m = 0;
            c.getParamMode(m);
        },
        [](ISensorController& c) { c.restore(KEY_BRIGHTNESS); },
        [](ISensorController& c) { c.resetToLastParameters(); },
        [](ISensorController& c) { c.getUIStyleFile(); },
        [](ISensorController& c) { c.getUICommonFile(0); },
        [](ISensorController& c) { c.getUILanguageFile(0); },
    };
    return table;
}

} // namespace

HostLoad::HostLoad(ISensorController& controller, int threads)
{
    for (int t = 0; t < threads; ++t)
        m_threads.emplace_back([this, &controller, t] { run(controller, t); });
}

HostLoad::~HostLoad()
{
    m_bStop = true;
    for (std::thread& thread : m_threads)
        thread.join();
}

void HostLoad::run(ISensorController& controller, int thread)
{
    markHostThread();
    const std::vector<Operation>& ops = lockedOperations();
    // Each thread starts elsewhere in the table, so different operations meet at the lock.
    for (size_t i = static_cast<size_t>(thread); !m_bStop.load(); ++i) {
        ops[i % ops.size()](controller);
        ++m_nOperations;
    }
}
