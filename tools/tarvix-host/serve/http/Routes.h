// The settings page's HTTP interface: one route per host operation, answered from a table.
#pragma once

#include <memory>
#include <string>

#include "HttpRequest.h"
#include "ISensorController.h"

class DeferredReply;
class SettingsService;
class SimCamera;
namespace onvif {
class EventHub;
}

// What the routes work on: the served channel's controller and the simulated camera around it.
struct ServedCamera {
    ISensorController& sensor;
    SimCamera& camera;
    u32 schemeSum; // the user schemes; the next index is the factory set
    // The one way values are set, and the settings catalogue behind it.
    SettingsService& settings;
    int cameraId; // names the channel's scheme files
    onvif::EventHub* onvifEvents = nullptr; // the server's, while it serves
    int rtspPort = 0; // the live stream's port, while it serves
    int processorChannel = 0; // the served channel's, whose frame the snapshot is
    int deviceChannels = 1; // the camera channels the device has, which the preview offers
};

struct Reply {
    int status;
    std::string contentType;
    std::string body;
    std::string allow; // the methods of the path, for a 405
    bool changes = false; // an ONVIF answer whose operation may have changed the camera
    std::string authenticate = {}; // WWW-Authenticate, the challenge of a 401
    std::shared_ptr<DeferredReply> later = {}; // set: the answer waits (the fields above are unused)
};

// The answer to any request: a route's, or 404 for an unknown path, 405 for a wrong method,
// 403 for a change asked by another site's page. Refused requests leave the controller untouched.
Reply answer(ServedCamera& camera, const HttpRequest& request);
