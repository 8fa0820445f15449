// Building one run and running checked commands in it.
#include "HostRun.h"

#include <cstdlib>

namespace {

constexpr char kRootVariable[] = "TARVIX_ROOT";

// Every fixed path of the library lies under TARVIX_ROOT, so it is set before anything reads.
const std::string& rooted(const std::string& root)
{
    ::setenv(kRootVariable, root.c_str(), 1);
    return root;
}

} // namespace

HostRun::HostRun(const std::string& root, const Options& options)
    : m_strRoot(rooted(root)), m_options(options), m_setup(readDevice(m_strRoot, options)),
      m_console(options.console), m_out(m_console.resultsFd()),
      m_facts{m_idLists, m_setup.schemeSum, m_setup.channels.size()}
{
}

Context& HostRun::start()
{
    applyToDevice(m_strRoot, m_options);
    m_camera = std::make_unique<SimCamera>(m_out, m_options.trace);
    m_session = std::make_unique<Session>(m_setup.channels, m_setup.module, m_camera->videoModule(), m_out);
    m_context = std::make_unique<Context>(Context{*m_session, *m_camera, m_out});
    return *m_context;
}

bool HostRun::runActions(const std::vector<Action>& actions, Context& context)
{
    bool succeeded = true;
    for (const Action& action : actions) {
        succeeded = action(context) && succeeded;
        if (context.quit)
            break;
    }
    return succeeded;
}
