// The options of tarvix-host, in front of its commands, and the --help text.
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
    std::string console; // empty: standard error
    bool help = false;
    std::vector<std::string> words; // everything after the options
};

// Throws BadInput for an unknown option or a missing or bad option value.
Options parseOptions(const std::vector<std::string>& arguments);

std::string helpText();
