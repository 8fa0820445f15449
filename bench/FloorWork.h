// The work the system must do, done directly, without the library: the floors of the figures
// are built from these pieces.
#pragma once

#include <string>
#include <vector>

#include "SimIsp.h"
#include "TestSupport.h"

namespace floorwork {

// The check of the debug control file that every message must make, times times: the path
// under the device root (read each time), its existence, and when it exists its content.
void checkControlFile(int times);

// The same processor calls (channel, command, option, first word) straight to ia_ioctrl_v2.
void replayCalls(const std::vector<simisp::Call>& calls);
// The same notifications straight to the video-stream module.
void replayNotifications(const VideoStreamModule& video, const std::vector<Notification>& notes);

// The newline that setParameters writes whatever the level.
void writeNewline();

// Replaces the file with the bytes: a temporary file beside it, written, then renamed.
void replaceFile(const std::string& path, const std::string& bytes);
// The same, with the file synced before and its directory after the rename, so that the new
// content survives a power loss.
void replaceFileDurably(const std::string& path, const std::string& bytes);
// The whole file; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace floorwork
