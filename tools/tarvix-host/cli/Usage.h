// The program's usage as data: --help (ProgramOptions) and the man page (ManPage) print it, each
// in its own form, so the two cannot differ. The commands come from the command table.
#pragma once

#include <vector>

struct UsageItem {
    const char* term; // an option with its value, or a way to run
    const char* text; // one paragraph, unwrapped
};

struct Usage {
    std::vector<const char*> synopsis; // each after the program's name
    const char* summary;               // one line
    const char* description;           // one paragraph, unwrapped
    const char* waysHeading;           // the heading of the ways to run
    std::vector<UsageItem> ways;
    const char* checking;              // one paragraph: what is checked, and the exit status
    std::vector<UsageItem> options;
};

constexpr char kProgramName[] = "tarvix-host";

const Usage& usage();
