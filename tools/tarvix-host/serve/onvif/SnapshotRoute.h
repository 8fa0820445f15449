// GET /onvif/snapshot.jpg?channel=1: the served channel's current frame as JPEG, the address
// GetSnapshotUri gives, for the ONVIF users by HTTP digest.
#pragma once

#include <string>

#include "HttpRequest.h"
#include "Routes.h"

namespace onvif {

constexpr char kSnapshotPath[] = "/onvif/snapshot.jpg";
// The one video source, as the snapshot's query names it.
constexpr char kSnapshotChannel[] = "1";

// The frame (200), or 401 with a digest challenge for a request without a good digest of a
// user (every request when there is none), 405 for another method than GET, 400 for another channel.
Reply snapshotReply(const ServedCamera& camera, const HttpRequest& request);

// False in a program without a JPEG encoder: no snapshot is offered.
bool snapshotBuilt();

} // namespace onvif
