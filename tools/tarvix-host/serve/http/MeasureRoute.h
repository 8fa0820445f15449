// GET /api/measure?channel=N: picture quality as numbers on the chart of camera channel N's
// frame, as the measure command's JSON, with each figure's change since the picture last
// changed and the chart's layout in frame coordinates, for the page's overlay.
#pragma once

#include <cstdint>

#include "Routes.h"

// The answer for channel 1 (when the query names none) or 2; 409 with the reason for a frame
// measure refuses (the thermal scene, a mirrored or zoomed picture), 400 for another channel.
Reply measureReply(const SimCamera& camera, const HttpRequest& request);
// The route table's handler.
Reply measureRoute(ServedCamera& camera, const HttpRequest& request);
// Frames the route has measured so far: one per version of a channel's held values asked for.
uint64_t routeMeasures();
