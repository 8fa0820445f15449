// The options of a tarvix-host run, as its command line gave them.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct Options {
    std::string root; // empty: the default device root
    std::optional<int> deviceType;
    std::optional<std::string> model;
    std::optional<std::string> detail;
    std::vector<int> channels{1};
    bool trace = false;
    bool force = false; // values the settings document does not allow are sent anyway
    bool verbose = false; // the library's console also on standard error
    std::string console;  // empty: <root>/console.log
    bool help = false;
    bool version = false;
    bool man = false; // the man page in roff, for the build (not in --help)
    bool save = false;  // flushes the current scheme at the end of the run
    bool pairs = false; // results as the library's pair texts
    bool json = false;  // results as JSON, one object a command
    std::vector<std::string> words; // everything after the options
    std::vector<std::string> arguments; // the whole command line, for the console log
};
