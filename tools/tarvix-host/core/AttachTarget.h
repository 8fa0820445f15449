// Which device root a command line runs on, read as the option reader reads it, for the front
// program: it sends a call to that root's running camera before the camera's libraries load.
#pragma once

#include <optional>
#include <string>
#include <vector>

// The root whose running camera may take arguments as a call: commands on the command line, none
// of them one that never attaches or owns the root, and no option answered without a camera.
// Nothing otherwise (a prompt, a script, a run without a known root), and for arguments whose
// options the reader cannot take: the program proper decides those, so every refusal is its own.
std::optional<std::string> callRootOf(const std::vector<std::string>& arguments);
