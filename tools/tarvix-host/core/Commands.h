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
};

// The program's table: every front end's rows, composed where the program is put together.
const std::vector<CommandRow>& commandRows();
// Null when there is no command of that name.
const CommandRow* findCommand(const std::string& name);
// Whether word is one of the row's subcommand words.
bool isSubcommand(const CommandRow& row, const std::string& word);
// "name arguments".
std::string usageOf(const CommandRow& row);
// Every command with its usage and help, one line each, aligned.
std::string commandList();
