// Building one run and running checked commands in it.
#include "HostRun.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

#include "BadInput.h"
#include "KeyNames.h"
#include "SchemeFiles.h"
#include "ShownText.h"

namespace {

constexpr char kRootVariable[] = "TARVIX_ROOT";
constexpr char kConsoleLog[] = "/console.log";
constexpr char kProgramName[] = "tarvix-host";
constexpr char kHiddenSecret[] = "(hidden)";

// Each run is a controller of its own, which reads the scheme files at its start: what it leaves
// unsaved is gone at its end, unless --save flushes it then.
constexpr char kRunRemedy[] = "--save saves a run's values at its end";
// An attached call's values stay in the running camera, where a later call's flush saves them.
constexpr char kCallRemedy[] = "flush saves them";

std::string unsavedWarning(const UnsavedState& state, const std::string& remedy)
{
    const size_t count = state.keys.size();
    std::string names;
    for (u32 key : state.keys)
        names += (names.empty() ? "" : ", ") + keyName(key);
    return std::to_string(count) + (count == 1 ? " setting of scheme " : " settings of scheme ") +
           std::to_string(state.scheme) + (count == 1 ? " is" : " are") + " not saved (" + names + "); " + remedy;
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

ResultForm resultFormOf(const Options& options)
{
    if (options.json)
        return ResultForm::json;
    return options.pairs ? ResultForm::pairs : ResultForm::names;
}

HostRun::HostRun(const std::string& root, const Options& options)
    : m_strRoot(rooted(root)), m_options(options), m_setup(readDevice(m_strRoot, options)),
      m_console(options.verbose), m_out(m_console.resultsFd(), resultFormOf(options)),
      m_facts{m_idLists, m_setup.schemeSum, m_setup.channels.size(), {}, options.force, {}}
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
    m_catalogue = std::make_unique<SettingsCatalogue>(*m_camera);
    m_settings = std::make_unique<SettingsService>(*m_catalogue);
    m_context = std::make_unique<Context>(Context{*m_session, *m_camera, m_out, *m_settings});
    checkValues();
    // Only now, so that a run stopped by bad input leaves the tree as it was.
    if (m_options.console.empty())
        m_console.openLog(m_strRoot + kConsoleLog, ConsoleRelay::LogFile::Own, false);
    // The commands are checked by now, so their secrets are known.
    m_console.startLog(runHeader(m_options, m_facts.secrets));
    return *m_context;
}

void HostRun::checkValues(bool force, const std::string& forceRemedy)
{
    const std::vector<ValueCheck> checks = std::move(m_facts.valueChecks);
    m_facts.valueChecks.clear();
    for (const auto& channel : m_session->channels()) {
        for (const ValueCheck& check : checks) {
            const ReadValues read = m_settings->read(channel->sensor(), check.words);
            if (!read.refused.empty())
                throw BadInput{check.where + check.command + ": " + read.refused.front().reason,
                               "a value the settings document allows (list shows them)"};
            if (force)
                continue;
            const std::vector<Refusal> refused = m_settings->check(channel->sensor(), check.pairs, false);
            if (!refused.empty())
                throw BadInput{check.where + check.command + ": " + refused.front().reason,
                               "a value the settings document allows (list shows them), or " + forceRemedy};
        }
    }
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

std::vector<std::string> HostRun::unsavedLines(const std::string& remedy)
{
    std::vector<std::string> lines;
    const bool tagged = m_session->channels().size() > 1;
    for (const auto& channel : m_session->channels()) {
        const UnsavedState state = currentUnsaved(channel->sensor(), channel->cameraId(), m_setup.schemeSum);
        if (!state.keys.empty())
            lines.push_back(std::string(kProgramName) + ": " +
                            (tagged ? "ch" + std::to_string(channel->number()) + " " : "") +
                            unsavedWarning(state, remedy));
    }
    return lines;
}

bool HostRun::finish() { return finish(m_options, kRunRemedy); }

bool HostRun::finishCall(const Options& options) { return finish(options, kCallRemedy); }

bool HostRun::finish(const Options& options, const std::string& remedy)
{
    if (!options.save) {
        // The prompt's quit has said it already.
        if (!m_bLeftUnsaved) {
            for (const std::string& line : unsavedLines(remedy))
                writeError(line + "\n");
        }
        return true;
    }
    bool succeeded = true;
    for (const auto& channel : m_session->channels())
        succeeded = channel->code("flush", channel->sensor().flush()) && succeeded;
    return succeeded;
}
