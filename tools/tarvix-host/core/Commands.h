// The command vocabulary: one table row per command, a checked command, and what it runs on.
#pragma once

#include <functional>
#include <string>
#include <vector>

class Args;
class Output;
class Session;
class SettingsService;
class SimCamera;

// What a running command reaches.
struct Context {
    Session& session;
    SimCamera& camera;
    Output& out;
    // The one way values are set.
    SettingsService& settings;
    bool quit = false;
};

// A checked command, ready to run; false when the library (or the file system) reported a
// failure, which has been printed.
using Action = std::function<bool(Context&)>;

// Checks the arguments and binds them; throws BadInput.
using Parser = Action (*)(const Args&);

constexpr char kAnyCommand[] = "*";

struct CommandRow {
    const char* name;
    const char* arguments; // usage, "" when there are none
    // The words the first argument may be, space-separated; "" for none; kAnyCommand when it
    // may be any command's name.
    const char* subcommands;
    const char* help;
    Parser parse;
    // Whether the command writes scheme files itself, which the help marks.
    bool saves = false;
};

// For the rows of commands that save: {..., parse, kSaves}.
constexpr bool kSaves = true;
constexpr char kSavesMark[] = " (saves)";

// The program's table: every front end's rows, composed where the program is put together.
const std::vector<CommandRow>& commandRows();
// Null when there is no command of that name.
const CommandRow* findCommand(const std::string& name);
// Whether word is one of the row's subcommand words.
bool isSubcommand(const CommandRow& row, const std::string& word);
// Whether the command's arguments go in NAME VALUE pairs (set): there a word in a NAME place
// that is a key is a key even where it also names a command, and the command ends at the first
// word in a NAME place that is a command and not a key.
bool takesValuePairs(const CommandRow& row);
// "name arguments".
std::string usageOf(const CommandRow& row);
// The row's help with the mark of a command that saves.
std::string helpOf(const CommandRow& row);
