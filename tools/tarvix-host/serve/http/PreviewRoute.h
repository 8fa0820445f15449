// GET /api/preview.png?channel=N: the simulated camera's frame of camera channel N as PNG.
#pragma once

#include "Routes.h"

// The route's answer: the frame of channel 1 (when the query names none) or 2, as the
// simulated processor's values make it now; 400 for any other channel.
Reply previewReply(const SimCamera& camera, const HttpRequest& request);
// The route table's handler: the frame does not depend on the served controller.
Reply previewImage(ServedCamera& camera, const HttpRequest& request);
