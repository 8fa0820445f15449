// Values of the current scheme that its file does not hold yet: what a run would lose at exit.
#pragma once

#include <cstddef>

class Channel;

// The number of records of the channel's current scheme file whose value the controller holds
// otherwise; scheme is set to the current scheme. cameraId: the library's camera ID.
size_t unsavedSettings(Channel& ch, int cameraId, int& scheme);
