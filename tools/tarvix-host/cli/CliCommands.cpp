// The command line's own commands: parameters, schemes, UI documents, lens and lights, the
// controller's state, the simulated camera and the program.
#include "Parsers.h"

namespace {

// Ties each command name to its usage text, subcommand words, help text and parse function, for
// checking, help and completion to share. Completion takes the third column as the words to offer
// right after the name, and picks options out of the usage text. The parsers of zoom, focus, iris
// and shutter treat a word that none of their branches names as the last case, so a new subcommand
// word needs its own branch there as well. kSaves marks the rows that write scheme files: flush,
// factory-reset, and mirror, which saves at once instead of waiting for a flush.
const std::vector<CommandRow> kCommands = {
    // Parameters.
    {"set", "NAME VALUE... | (KEY,VALUE)...", "",
     "sets keys to values (a menu's item by its label); kept in the current scheme, saved by flush", parseSet},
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
    {"flush", "", "", "saves the current scheme to its file", parseFlush, kSaves},
    {"restore", "KEY", "", "sends the current scheme's stored value of a key again", parseRestore},
    {"restore-ae", "", "", "sends the stored exposure and focus modes again", parseRestoreAe},
    {"reset-last", "", "", "takes the current scheme back to what its file holds", parseResetLast},
    {"factory-reset", "", "", "puts every scheme back to the factory values and restarts", parseFactoryReset,
     kSaves},
    {"files", "", "", "lists the scheme and version files with their sizes", parseFiles},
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
    {"mirror", "[N]", "", "shows the mirror mode, or sets it and saves the scheme at once", parseMirror,
     kSaves},
    {"beaway", "", "", "reads the corridor (beaway) setting", parseBeaway},
    {"dn", "[N]", "", "shows the sensor's day/night state, or sets the day/night mode", parseDn},
    {"wdr", "", "", "reads the wide dynamic range state from the layer", parseWdr},
    // Controller state.
    {"info", "", "", "module id, running state, offered settings and camera version", parseInfo},
    {"offer", "wdr|beaway on|off", "wdr beaway", "offers or hides the WDR or corridor setting", parseOffer},
    // The simulated camera.
    {"day", "", "", "turns the simulated scene to day", parseDay},
    {"night", "", "", "turns the simulated scene to night", parseNight},
    {"light", "PERCENT", "", "sets the simulated scene's light (0 to 100 %), which Auto day/night decides on",
     parseLight},
    {"fps", "N", "", "sets the simulated frame rate; dynamic ranges follow it", parseFps},
    {"clock", "HH:MM|run", "", "pins the device clock to a time of day, or lets it run", parseClock},
    {"wait", "N", "", "lets the worker thread run on its own for N seconds", parseWait},
    {"trace", "[on|off]", "on off", "shows or switches the trace of layer calls and notifications", parseTrace},
};

// Kept apart from the camera's commands because these two act on the program itself. kAnyCommand
// in place of subcommand words makes completion offer command names after help, so "help zo" can
// be completed to "help zoom". A quit is seen by the prompt's loop through context.quit after the
// line has run.
const std::vector<CommandRow> kProgramCommands = {
    {"help", "[COMMAND]", kAnyCommand, "lists the commands, or shows one", parseHelp},
    {"quit", "", "", "ends the script or the prompt", parseQuit},
};

} // namespace

// Hands out the table itself, not a copy, so pointers to its rows stay good while the program
// runs. The table is built during static initialization: a static object of another source file
// must not call this from its constructor, as the order between files is not fixed.
const std::vector<CommandRow>& cliCommandRows() { return kCommands; }

// The same terms hold as for the camera commands' table: a reference to constant rows that live as
// long as the program, to be used once static initialization is over.
const std::vector<CommandRow>& programCommandRows() { return kProgramCommands; }
