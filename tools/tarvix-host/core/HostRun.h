// One run on a device root, built in order: read and check first, then change and start.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Args.h"
#include "CommandText.h"
#include "ConsoleRelay.h"
#include "DeviceTree.h"
#include "Output.h"
#include "Session.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "SimCamera.h"

// The result form the options ask for.
ResultForm resultFormOf(const Options& options);

class HostRun {
public:
    // Sets TARVIX_ROOT and reads the device; throws BadInput.
    HostRun(const std::string& root, const Options& options);
    HostRun(const HostRun&) = delete;
    HostRun& operator=(const HostRun&) = delete;

    Output& out() { return m_out; }
    const Options& options() const { return m_options; }
    const DeviceSetup& setup() const { return m_setup; }
    CheckFacts& facts() { return m_facts; }
    // Applies the options to the tree, starts the controllers and checks the values the checked
    // commands set against each controller's settings document (unless --force); throws BadInput.
    Context& start();
    // Checks the values of commands checked since, against the documents as they are now.
    void checkValues() { checkValues(m_options.force); }
    // The same for a call of its own options (an attached call): force skips the check.
    void checkValues(bool force);

    // Runs checked actions in order, up to a quit; true when none reported a failure.
    static bool runActions(const std::vector<Action>& actions, Context& context);
    // The end of a run: flushes with --save, else warns on standard error of values the current
    // scheme's file does not hold yet; false when a flush failed.
    bool finish();
    // The same at the end of an attached call, with its options: the camera runs on, so the
    // warning's remedy is a later flush.
    bool finishCall(const Options& options);
    // One line for each channel whose current scheme holds values its file does not, naming them
    // and ending in the remedy; none when everything is saved.
    std::vector<std::string> unsavedLines(const std::string& remedy);
    // The prompt has left without saving what its quit warned of: the end of the run says no more.
    void leftUnsaved() { m_bLeftUnsaved = true; }

private:
    bool finish(const Options& options, const std::string& remedy);

    std::string m_strRoot;
    const Options& m_options;
    DeviceSetup m_setup;
    ConsoleRelay m_console;
    Output m_out;
    ISensorController m_idLists;
    CheckFacts m_facts;
    std::unique_ptr<SimCamera> m_camera;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<SettingsCatalogue> m_catalogue;
    std::unique_ptr<SettingsService> m_settings;
    bool m_bLeftUnsaved = false;
    std::unique_ptr<Context> m_context;
};
