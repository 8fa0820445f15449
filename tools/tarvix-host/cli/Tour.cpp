// The tour's steps, and running them on a temporary device that is removed afterwards.
#include "Tour.h"

#include <filesystem>

#include "BadInput.h"
#include "HostRun.h"
#include "ShownText.h"

namespace {

// Runs a fixed list of explained steps against a temporary device. The options are checked, the
// device is made, all commands are turned into actions, and only then is the run started and each
// step's explanation, commands and results printed. The command texts serve twice, once for
// checking and once for display, so the list of actions must match them position by position. A
// failed command does not stop the tour; it only changes the exit status.
struct TourStep {
    const char* explanation;
    std::vector<const char*> commands;
};

constexpr char kIntro[] = "tarvix-host demo: libtarvix.so on a simulated camera, on a fresh device";
constexpr char kStartUp[] =
    "A fresh device starts: init reads the module configuration and the UI style, writes one scheme file "
    "per user scheme from the factory values and puts scheme 0 in force.";
constexpr char kEnd[] = "End of the tour; the temporary device is removed.";

// The steps share one device and run in this order, so each starts from what the earlier ones
// left. That is why several undo their changes, such as "scheme 0" after "scheme 1" and "fps 25"
// after "fps 60"; a new step should do likewise.
const TourStep kSteps[] = {
    {"What started, and the files it wrote.", {"info", "files", "scheme", "get (34,2337,2353)"}},
    {"Brightness and saturation change at once in the image processor; flush saves them in scheme 0's file.",
     {"trace on", "set (34,70)(2337,40)", "trace off", "get brightness saturation", "flush"}},
    {"Switching to scheme 1 sends only the values in which it differs from scheme 0.",
     {"trace on", "scheme 1", "trace off", "get brightness saturation", "scheme 0"}},
    {"Scheme mode 2 in scheme 0 lets the day/night state choose: the worker thread switches by itself.",
     {"set (8000,2)", "night", "wait 2", "dn", "scheme", "day", "wait 2", "scheme"}},
    {"The UI document the web page gets follows the image processor: at 60 fps it offers the max shutter "
     "indices 0 to 14 only, so the three shortest exposures (1/10000 s and shorter) leave the menu.",
     {"range max_shutter", "fps 60", "range max_shutter", "ui-setting max_shutter", "fps 25"}},
    {"The simulated camera's picture follows the settings: snapshot writes the frame, brighter and mirrored, "
     "as tarvix-snapshot.png in the current directory.",
     {"set (34,70)(2384,1)", "snapshot tarvix-snapshot.png", "set (34,50)(2384,0)"}},
    {"A factory reset puts every scheme back to the factory values and restarts the controller.",
     {"factory-reset", "scheme", "mode", "get scheme_mode brightness saturation", "files"}},
};

// A copy of the reference tree for the tour's life.
class TemporaryDevice {
public:
    TemporaryDevice() : m_strRoot(temporaryRoot()) {}
    ~TemporaryDevice()
    {
        // With an error code a failed removal is ignored instead of thrown, as an exception
        // leaving a destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(m_strRoot, ec);
    }
    // A copy would hold the same path, and the first of the two to be destroyed would remove the
    // directory under the other.
    TemporaryDevice(const TemporaryDevice&) = delete;
    TemporaryDevice& operator=(const TemporaryDevice&) = delete;
    const std::string& root() const { return m_strRoot; }

private:
    std::string m_strRoot;
};

void checkFits(const Options& options)
{
    if (!options.root.empty())
        throw BadInput{"demo makes its own temporary device", "demo without --root"};
    // The first word is demo itself, so one word is the normal case; "demo fast" has two and is
    // refused, naming "fast".
    if (options.words.size() > 1)
        throw BadInput{"unexpected " + quoted(options.words[1]) + " after demo", "demo on its own"};
}

// Every step's commands, checked before the device starts, like a script.
std::vector<std::vector<Action>> checkedSteps(CheckFacts& facts)
{
    // One inner list for each step, in the order of kSteps; runTour uses the same indices for
    // both.
    std::vector<std::vector<Action>> steps;
    for (const TourStep& step : kSteps) {
        std::vector<TypedCommand> commands;
        for (const char* command : step.commands)
            commands.push_back({splitLine(command), ""});
        steps.push_back(checkCommands(commands, facts));
    }
    return steps;
}

} // namespace

int runTour(const Options& options)
{
    checkFits(options);
    // Declared before the run on purpose: locals are destroyed in reverse order, so the run is
    // gone before its directory is removed.
    const TemporaryDevice device;
    HostRun run(device.root(), options);
    // Must come before run.start(): a mistake in a step's command then throws before the
    // controllers start and before any tour text is printed.
    const std::vector<std::vector<Action>> steps = checkedSteps(run.facts());
    Output& out = run.out();
    out.line(kIntro);
    out.line("");
    out.line(std::string("== ") + kStartUp);
    Context& context = run.start();
    bool succeeded = true;
    for (size_t i = 0; i < std::size(kSteps); ++i) {
        out.line("");
        out.line(std::string("== ") + kSteps[i].explanation);
        for (size_t c = 0; c < steps[i].size(); ++c) {
            out.line(std::string("> ") + kSteps[i].commands[c]);
            // The action stands left of && so that it runs even after an earlier failure. With the
            // operands swapped, the first failure would skip every later command while their lines
            // were still printed.
            succeeded = steps[i][c](context) && succeeded;
        }
    }
    out.line("");
    out.line(std::string("== ") + kEnd);
    return succeeded ? 0 : kExitFailure;
}
