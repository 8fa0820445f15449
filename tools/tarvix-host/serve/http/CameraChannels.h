// The camera's channels as the page, its preview and its events name them: only those the
// device has, from the first.
#pragma once

#include <string>
#include <vector>

#include "Json.h"

struct CameraChannel {
    const char* name;    // "1" or "2", as queries and events give it
    const char* picture; // what the channel shows
    int processorChannel;
};

// The first count channels (at least the first, at most both).
std::vector<CameraChannel> cameraChannels(int count);
// The channel of that name among the first count; null for any other.
const CameraChannel* findCameraChannel(int count, const std::string& name);
// {"channels":[{"channel":"1","picture":"visible"}...]}: what GET /api/channels answers.
Json cameraChannelsJson(int count);
