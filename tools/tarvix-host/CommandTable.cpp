// The command table, once: dispatch, help and the command-line split are derived from it.
#include "Commands.h"

#include <algorithm>
#include <sstream>

#include "Parsers.h"
#include "ServeCommand.h"
#include "Session.h"

namespace {

// Commands are known by their rows here: findCommand looks a typed word up by name, isSubcommand
// interprets a row's subcommands text, and usageOf and commandList make the help from the same
// strings. A row only holds a pointer to its parser; the caller finds the row, builds Args from it
// and calls parse. The order of the rows is the order of the help, and since the first row with a
// name wins, names have to be unique. onEachChannel and setTo are building blocks from which
// parsers can put their actions together.
const std::vector<CommandRow> kCommands = {
    // Parameters.
    {"set", "(KEY,VALUE)... | KEY VALUE", "", "sets pairs, or one key to a value; kept in the current scheme",
     parseSet},
    {"list", "[KEY...]", "", "lists the settings: type, range, default, value, menu items", parseList},
    {"get", "(KEY,...) | KEY...", "", "reads values: the current scheme's, else the layer's", parseGet},
    {"value", "KEY", "", "reads one parameter", parseValue},
    {"all", "", "", "every parameter of the current scheme, corrected by the layer, one a line", parseAll},
    {"range", "KEY", "", "shows the default and the allowed values of a dynamic parameter", parseRange},
    {"status", "CMD", "", "reads the execution status of an image-adjust command", parseStatus},
    {"check", "(A,B,C)", "", "sends a raw sensor check; a read (B = 2) prints the answer", parseCheck},
    {"keys", "", "", "lists the key-command table: key, name, command, handler", parseKeys},
    // Schemes.
    {"scheme", "[N]", "", "shows or switches the scheme; the last N is the factory set", parseScheme},
    {"mode", "[0|1]", "", "shows or sets the parameter mode: 1 lets the worker switch", parseMode},
    {"flush", "", "", "saves the current scheme to its file", parseFlush},
    {"restore", "KEY", "", "sends the current scheme's stored value of a key again", parseRestore},
    {"restore-ae", "", "", "sends the stored exposure and focus modes again", parseRestoreAe},
    {"reset-last", "", "", "takes the current scheme back to what its file holds", parseResetLast},
    {"factory-reset", "", "", "puts every scheme back to the factory values and restarts", parseFactoryReset},
    {"files", "", "", "lists the scheme and version files with their sizes", parseFiles},
    {"export", "FILE", "", "writes the parameter mode and every saved user scheme into a tuning file", parseExport},
    {"import", "FILE", "", "checks a tuning file whole, then applies and saves every scheme in it", parseImport},
    {"diff", "A B", "", "lists the settings whose values differ between schemes A and B", parseDiff},
    // UI documents.
    {"style", "[FILE]", "", "prints the UI style document the web page gets, or writes FILE", parseStyle},
    {"ui-setting", "KEY", "", "prints the UI style document's setting of a key", parseUiSetting},
    {"ui-common", "ID", "", "prints the common UI text of a language", parseUiCommon},
    {"ui-language", "ID", "", "prints the UI language text of a language", parseUiLanguage},
    // Lens, exposure and lights.
    {"zoom", "in|out|get|set N", "in out get set", "steps the zoom, or reads or sets its motor position", parseZoom},
    {"focus", "near|far|get|set N|mode [N]", "near far get set mode",
     "steps the focus, reads or sets its position, or its focus mode", parseFocus},
    {"iris", "up|down|get|set N", "up down get set", "steps the iris, or reads or sets its position", parseIris},
    {"shutter", "get|set N|up|down", "get set up down", "reads, sets or steps the maximum shutter index", parseShutter},
    {"ptz", "N", "", "sets the pan/tilt/zoom run state", parsePtz},
    {"af-stat", "", "", "reads the auto-focus statistic", parseAfStat},
    {"lens-lock", "[on|off]", "on off", "shows or sets the lock that holds lens commands back", parseLensLock},
    {"ir", "[on|off]", "on off", "shows or switches the infrared light (on turns white light off)", parseIr},
    {"white", "[on|off|mode [N]]", "on off mode", "shows or switches the white light, or its mode", parseWhite},
    {"mirror", "[N]", "", "shows the mirror mode, or sets it and saves the scheme", parseMirror},
    {"beaway", "", "", "reads the corridor (beaway) setting", parseBeaway},
    {"dn", "[N]", "", "shows the sensor's day/night state, or sets the day/night mode", parseDn},
    {"wdr", "", "", "reads the wide dynamic range state from the layer", parseWdr},
    // Controller state.
    {"info", "", "", "module id, running state, offered settings and camera version", parseInfo},
    {"offer", "wdr|beaway on|off", "wdr beaway", "offers or hides the WDR or corridor setting", parseOffer},
    // The simulated camera.
    {"day", "", "", "turns the simulated scene to day", parseDay},
    {"night", "", "", "turns the simulated scene to night", parseNight},
    {"fps", "N", "", "sets the simulated frame rate; dynamic ranges follow it", parseFps},
    {"clock", "HH:MM|run", "", "pins the device clock to a time of day, or lets it run", parseClock},
    {"wait", "N", "", "lets the worker thread run on its own for N seconds", parseWait},
    {"snapshot", "FILE", "", "writes one frame of the simulated camera, as its settings make it, to FILE (PNG)",
     parseSnapshot},
    {"trace", "[on|off]", "on off", "shows or switches the trace of layer calls and notifications", parseTrace},
    // The settings page.
    {"serve", "[--port N] [--address A] [--allow-host NAME]... [--onvif-user NAME:PASSWORD]", "",
     "serves the settings page and ONVIF on 127.0.0.1:8080 or as given (port 0: any free) until Ctrl-C",
     parseServe},
    // The program.
    {"help", "[COMMAND]", kAnyCommand, "lists the commands, or shows one", parseHelp},
    {"quit", "", "", "ends the script or the prompt", parseQuit},
};

} // namespace

// The table is not changed after it is built, so callers may keep this reference and pointers to
// rows. It is filled during static initialization, so code in another source file must not rely on
// it before main starts.
const std::vector<CommandRow>& commandRows() { return kCommands; }

const CommandRow* findCommand(const std::string& name)
{
    // name is a std::string, so this compares the characters and not the pointers. The match is
    // exact and case-sensitive: "Zoom" does not find "zoom".
    const auto row = std::find_if(kCommands.begin(), kCommands.end(),
                                  [&name](const CommandRow& r) { return name == r.name; });
    // The pointer leads into kCommands itself; the caller does not own it.
    return row == kCommands.end() ? nullptr : &*row;
}

bool isSubcommand(const CommandRow& row, const std::string& word)
{
    // For such a row the word is looked up among the command names instead. That is what makes
    // "help focus" one command with an argument when program arguments are split, rather than help
    // followed by focus.
    if (std::string(row.subcommands) == kAnyCommand)
        return findCommand(word) != nullptr;
    // Extraction splits at blanks and gives whole words, so with "near far get set mode" the word
    // "mode" matches and "mod" does not. An empty subcommands text yields no candidate at all, and
    // the answer is false.
    std::istringstream words(row.subcommands);
    std::string candidate;
    while (words >> candidate) {
        if (candidate == word)
            return true;
    }
    return false;
}

std::string usageOf(const CommandRow& row)
{
    // Tests the first character, so arguments must be "" and not null when there are none. "flush"
    // then stays without a trailing blank, while "get" becomes "get (KEY,...) | KEY...".
    return *row.arguments ? std::string(row.name) + " " + row.arguments : std::string(row.name);
}

std::string commandList()
{
    // The widest usage has to be known before the first line can be padded, hence two passes over
    // the table.
    size_t width = 0;
    for (const CommandRow& row : kCommands)
        width = std::max(width, usageOf(row).size());
    std::string list;
    for (const CommandRow& row : kCommands) {
        const std::string usage = usageOf(row);
        // width is the maximum of these same texts, so the unsigned subtraction cannot wrap. The
        // widest usage is followed by two blanks, one ten characters shorter by twelve.
        list += "  " + usage + std::string(width - usage.size() + 2, ' ') + row.help + "\n";
    }
    return list;
}

Action onEachChannel(ChannelAction action)
{
    return [action](Context& context) {
        bool succeeded = true;
        // The action stands left of &&, so it runs on the remaining channels even after one has
        // failed; with the operands swapped, the first failure would skip the rest. Results of
        // false and then true run both channels and give false. With no channels the result is
        // true.
        for (const auto& channel : context.session.channels())
            succeeded = action(*channel) && succeeded;
        return succeeded;
    };
}

ChannelAction setTo(const std::string& label, bool (ISensorController::*operation)(int), int32_t value)
{
    // The setter is called on the sensor of whichever channel is passed in, so one bound value can
    // serve all channels through onEachChannel. Its bool goes to ch.ok with the label, and what
    // ch.ok returns is the channel's result.
    return [label, operation, value](Channel& ch) { return ch.ok(label, (ch.sensor().*operation)(value)); };
}
