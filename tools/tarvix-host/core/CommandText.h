// Typed commands: script lines and program arguments split into commands, checked before any runs.
#pragma once

#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"

struct TypedCommand {
    std::vector<std::string> words;
    std::string where; // "line 3: " in a script, "" on the command line
};

// Blanks separate words, double quotes keep blanks inside one, a word starting with "#" starts
// a comment. Throws BadInput for an unclosed quote.
std::vector<std::string> splitLine(const std::string& line);

// Each word starts a new command when it is a command name, unless it is the first argument of
// a command that takes it as a subcommand ("focus mode"), or a word of a command whose arguments
// go in NAME VALUE pairs (set) that is a key or stands in a VALUE place ("set mirror 1"); any
// other word is an argument of the command before it. Throws BadInput when the first word is no command.
std::vector<TypedCommand> splitArguments(const std::vector<std::string>& words);

// The lines of a script, without blank and comment lines. Throws BadInput.
std::vector<TypedCommand> scriptCommands(const std::vector<std::string>& lines);

// One action per command, in order. Throws BadInput, its text led by the command's place.
std::vector<Action> checkCommands(const std::vector<TypedCommand>& commands, CheckFacts& facts);
