// The usage text of tarvix-host, one entry per option and way to run.
#include "Usage.h"

// Holds the whole usage text as one constant structure and hands out a reference to it; nothing is
// printed, wrapped or checked here. The initialiser fills the members of Usage by position, so its
// parts must keep the struct's order: synopsis, summary, description, heading, ways, checking,
// options. Each way and option is a term with one unwrapped paragraph, which leaves the line
// breaks to whoever prints it. What the text says about defaults, device types, exit statuses and
// saving commands is not derived from the code that implements them, so a change of behaviour has
// to be repeated here by hand.
const Usage& usage()
{
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference and the pointers in it. Neighbouring string literals are joined with nothing
    // between them: a piece that breaks inside a sentence needs its own blank at the end, as in
    // "one controller per " before "channel, given". Commas matter as much. One dropped between
    // the summary and the description would join the two and move every later part up by one
    // member, and a stray one inside a paragraph would split it in two.
    static const Usage kUsage{
        {"[OPTIONS] [COMMAND [ARGUMENTS]]...", "[OPTIONS] demo", "init-root DIR"},
        "runs libtarvix on a simulated camera",
        "Runs libtarvix.so as the camera's main process does, on a simulated image processor: one controller per "
        "channel, given its channel, a video-stream module and the module configuration of the device tree, then the "
        "commands, then shut down.",
        "Three ways to run:",
        {
            {"commands on the command line",
             "each word that names a command starts a new one, the others are its arguments; after set, words go in "
             "NAME VALUE pairs: a word in a NAME place that is a key is a key even where it also names a command "
             "(set brightness 60 mirror 1 sets both), and set ends at the first word in a NAME place that is a "
             "command and not a key (set brightness 60 flush)"},
            {"a script on standard input",
             "when standard input is not a terminal: one command a line, \"#\" starts a comment, double quotes keep "
             "blanks in one argument"},
            {"a prompt", "on a terminal, with line editing and history"},
            {"demo", "a guided tour on a fresh temporary device, removed afterwards"},
            {"init-root DIR",
             "makes DIR a device tree for the library: a copy of the reference tree with every directory the library "
             "writes (tmp, mnt/mtd/code/config_file, mnt/mtd/log, mnt/mtd/sign)"},
        },
        "Every command is checked before any runs: bad input (an unknown command, a missing or non-numeric argument, a "
        "key that does not exist, a pair text or id list out of its form, an unreadable device root) is one line on "
        "standard error and exit status 2, and leaves the device tree untouched. Values to set are then checked "
        "against the settings document of the started controllers (list shows it): one it does not allow is bad input "
        "too, and nothing is applied. A failure the library reports is printed with its result code and gives exit "
        "status 1 at the end. Keys are given by number or by name (KEY_BRIGHTNESS, brightness, or a readable alias "
        "such as defog, which list shows beside the name), a menu's value by its number or its item's label (set "
        "wb_mode manual: any letter case, or a prefix only one label starts with). Values are kept in the current "
        "scheme until flush or --save saves them; the commands that save at once say so: flush, mirror N, import and "
        "factory-reset, marked (saves) below.",
        {
            {"--root DIR",
             "the device tree to run on (default: $TARVIX_HOST_HOME/device, where TARVIX_HOST_HOME defaults to "
             "$HOME/.tarvix-host); a directory that is not there is made as a copy of the reference device tree, with "
             "every directory the library writes (init-root DIR does only that)"},
            {"--device-type N",
             "the machine's device type (1, 4, 8, 9, 11, 13 to 20 or 104); written into the root's machineinfo.ini"},
            {"--model TEXT",
             "the machine's hardware model; written into the root's machineinfo.ini (both only once every option and "
             "command has been checked)"},
            {"--detail TEXT", "the module's detail text, in place of the module configuration's"},
            {"--channel 1|2|both", "the controllers to run (2 and both on two-channel device types)"},
            {"--trace", "prints every image-adjust call and every video-stream notification"},
            {"--force",
             "sends values the settings document does not allow (outside a slider's range, not a menu item), to see "
             "what the layer answers"},
            {"--save", "flushes the current scheme at the end of the run"},
            {"--pairs", "results of get, value and all as the library's pair texts"},
            {"--json", "every result command's output as one JSON object a line"},
            {"--console FILE",
             "appends the library's console output to FILE (default: console.log in the device root; each run starts "
             "with a line naming its command)"},
            {"-v, --verbose", "shows the library's console output on standard error too, as \"console: \" lines"},
            {"-h, --help", "prints this usage: the options and every command"},
            {"--version", "the program's version and the layout version of the scheme files"},
        },
    };
    // Every call returns the same object, and it is const, so one printer cannot alter what
    // another one prints.
    return kUsage;
}
