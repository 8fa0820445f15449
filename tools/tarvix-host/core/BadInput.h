// Bad input of tarvix-host: what was wrong and what was expected, reported as one line.
#pragma once

#include <string>

// Thrown while options and commands are checked, before anything runs.
struct BadInput {
    std::string what;
    std::string expected;
};

// The exit status of bad input on the command line and in scripts.
constexpr int kExitBadInput = 2;
// The exit status when the library reported a failure.
constexpr int kExitFailure = 1;

// "tarvix-host: <where><what>; expected <expected>" on standard error; with errors as JSON, one
// object {"command": NAME, "error": TEXT}, NAME the command the text names ("tarvix-host" when it
// names none).
void reportBadInput(const BadInput& bad, const std::string& where = "");
// Another failure of the program, the same way.
void reportError(const std::string& text);
// --json: errors too are JSON objects, one a line.
void reportErrorsAsJson(bool json);
