// The scheme files as saved, beside the controller's schemes: what export writes and what is not
// saved yet.
#pragma once

#include <cstddef>
#include <vector>

#include "ISensorController.h"

class Channel;

// The records of a scheme's file, in file order; empty when it cannot be read.
std::vector<KeyVal> savedRecords(int cameraId, int scheme);
std::vector<KeyVal> savedRecords(const Channel& ch, int scheme);

// What memory holds otherwise than a scheme's file.
struct UnsavedState {
    int scheme = -1; // -1: no user scheme is current
    std::vector<u32> keys; // in the file's order; every key the scheme holds when its file has no records
};

// The keys of the scheme whose value in the controller differs from its file's.
std::vector<u32> unsavedKeys(ISensorController& sensor, int cameraId, int scheme);
// The same of the current scheme; nothing of the factory set, which is never saved.
UnsavedState currentUnsaved(ISensorController& sensor, int cameraId, u32 schemeSum);
