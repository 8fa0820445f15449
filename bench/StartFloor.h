// What init does on a fresh device root, done directly: the style reads, the merge, the parses,
// the layer's queries and the file writes, the removal command, the first switch's layer calls,
// the control-file checks of its messages and the worker's thread. The floor of the start figure.
#pragma once

#include <string>
#include <thread>
#include <vector>

#include "SimIsp.h"
#include "TestSupport.h"

struct StartWork {
    int cameraId;
    std::string detail;
    unsigned schemeSum;
    std::vector<simisp::Call> switchCalls; // the sets of init's first switch, as the layer saw them
    std::vector<Notification> switchNotes;
    const VideoStreamModule* video;
    int messages;
};

// Does the work under the current device root; the started thread is the caller's to join.
std::thread doStartWork(const StartWork& work);
