// Where tarvix-host keeps its own files: the default device root and the prompt's history.
#pragma once

#include <filesystem>
#include <optional>

// $TARVIX_HOST_HOME, else $HOME/.tarvix-host; nothing when neither is set.
std::optional<std::filesystem::path> hostHomeDir();
// The device root of a run without --root: "device" in the home above.
std::optional<std::filesystem::path> defaultRootDir();
