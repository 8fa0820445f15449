// The copy of the device root a replay runs on, so the camera's own files never change.
#pragma once

#include <string>

// Copies the directories and regular files under root (links and special files are left out:
// a link could lead out of the tree, a FIFO would be waited on) into dir, which must not exist;
// empty dir: a new temporary directory. Only reads root: a camera may be running on it. Returns
// the copy's path, or "" with the reason in error.
std::string copyRoot(const std::string& root, const std::string& dir, std::string& error);
// Removes a temporary copy.
void removeCopy(const std::string& copy);
