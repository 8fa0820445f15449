// GET /api/preview.png?channel=N[&reference=saved|factory]: the simulated camera's frame of camera
// channel N as PNG, or the reference's.
#pragma once

#include "Routes.h"

// The route's answer: the frame of channel 1 (when the query names none) or another of the
// device's deviceChannels, as the simulated processor's values make it now; 400 for any other.
Reply previewReply(const SimCamera& camera, int deviceChannels, const HttpRequest& request);
// The route table's handler; with reference=saved|factory the served channel's frame as the
// current scheme's file (the factory set's values while it is current) or the factory set would
// make it, nothing applied: 404 when there are no such values.
Reply previewImage(ServedCamera& camera, const HttpRequest& request);
// GET /api/channels: the device's channels, which the preview offers.
Reply previewChannels(ServedCamera& camera, const HttpRequest& request);
