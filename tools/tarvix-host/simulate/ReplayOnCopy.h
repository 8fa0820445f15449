// A replay on a copy of a device root: the program run on the copy, its results to a descriptor.
#pragma once

#include <string>
#include <vector>

// Copies root (only reading it) into copyDir (empty: a temporary directory, removed after) and
// runs the program there: programOptions, then simulate-day with words. Its results come back
// in results; what it says on standard error is shown only when it fails. False with the reason
// in error when the copy or the run failed.
bool replayOnCopy(const std::string& root, const std::string& copyDir, const std::vector<std::string>& programOptions,
                  const std::vector<std::string>& words, std::string& results, std::string& error);

// Whether this run is the one on a replay's copy (the replay itself runs here).
bool onReplayCopy();
