// Building one run and running checked commands in it.
#include "HostRun.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "SchemeFiles.h"
#include "SettingsDocument.h"
#include "ShownText.h"

namespace {

constexpr char kRootVariable[] = "TARVIX_ROOT";
constexpr char kConsoleLog[] = "/console.log";
constexpr char kProgramName[] = "tarvix-host";
constexpr char kHiddenSecret[] = "(hidden)";

std::string unsavedWarning(size_t count, int scheme)
{
    return std::to_string(count) + (count == 1 ? " setting of scheme " : " settings of scheme ") +
           std::to_string(scheme) + (count == 1 ? " is" : " are") + " not saved; flush saves them";
}

ResultForm resultFormOf(const Options& options)
{
    if (options.json)
        return ResultForm::json;
    return options.pairs ? ResultForm::pairs : ResultForm::names;
}

// The line that starts a run's part of the console log: when, and the command line without
// its secrets.
std::string runHeader(const Options& options, const std::vector<std::string>& secrets)
{
    char when[sizeof "2026-12-31T23:59:59Z"] = "";
    const std::time_t now = std::time(nullptr);
    struct tm fields {};
    if (::gmtime_r(&now, &fields) != nullptr)
        std::strftime(when, sizeof(when), "%Y-%m-%dT%H:%M:%SZ", &fields);
    std::string line = std::string("== ") + when + " " + kProgramName;
    for (const std::string& argument : options.arguments) {
        const bool secret = std::find(secrets.begin(), secrets.end(), argument) != secrets.end();
        line += " " + (secret ? std::string(kHiddenSecret) : printable(argument));
    }
    return line;
}

// Every fixed path of the library lies under TARVIX_ROOT, so it is set before anything reads.
const std::string& rooted(const std::string& root)
{
    ::setenv(kRootVariable, root.c_str(), 1);
    return root;
}

} // namespace

HostRun::HostRun(const std::string& root, const Options& options)
    : m_strRoot(rooted(root)), m_options(options), m_setup(readDevice(m_strRoot, options)),
      m_console(options.verbose), m_out(m_console.resultsFd(), resultFormOf(options)),
      m_facts{m_idLists, m_setup.schemeSum, m_setup.channels.size(), {}, {}}
{
    // A file of the user's own is opened at once, so that a bad one is found before anything runs.
    if (!options.console.empty())
        m_console.openLog(options.console, ConsoleRelay::LogFile::Named, true);
}

Context& HostRun::start()
{
    applyToDevice(m_strRoot, m_options);
    m_camera = std::make_unique<SimCamera>(m_out, m_options.trace);
    m_session = std::make_unique<Session>(m_setup.channels, m_setup.deviceType, m_setup.module,
                                          m_camera->videoModule(), m_out);
    m_context = std::make_unique<Context>(Context{*m_session, *m_camera, m_out});
    checkValues();
    // Only now, so that a run stopped by bad input leaves the tree as it was.
    if (m_options.console.empty())
        m_console.openLog(m_strRoot + kConsoleLog, ConsoleRelay::LogFile::Own, false);
    // The commands are checked by now, so their secrets are known.
    m_console.startLog(runHeader(m_options, m_facts.secrets));
    return *m_context;
}

void HostRun::checkValues()
{
    if (m_options.force) {
        m_facts.valueChecks.clear();
        return;
    }
    for (const auto& channel : m_session->channels()) {
        CheckFacts facts = m_facts;
        ::checkValues(facts, SettingsDocument(channel->sensor().getUIStyleFile()));
    }
    m_facts.valueChecks.clear();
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

bool HostRun::finish()
{
    bool succeeded = true;
    const bool tagged = m_session->channels().size() > 1;
    for (const auto& channel : m_session->channels()) {
        if (m_options.save) {
            succeeded = channel->code("flush", channel->sensor().flush()) && succeeded;
            continue;
        }
        int scheme = -1;
        if (const size_t count = unsavedSettings(*channel, scheme); count > 0)
            writeFully(STDERR_FILENO, std::string(kProgramName) + ": " +
                                          (tagged ? "ch" + std::to_string(channel->number()) + " " : "") +
                                          unsavedWarning(count, scheme) + "\n");
    }
    return succeeded;
}
