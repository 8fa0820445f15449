// The simulated scene's light and a replayed day, for the page: GET and POST /api/sim/light,
// POST /api/sim/replay.
#pragma once

#include "Routes.h"

// {"light":L,"reading":R,"day_to_night":T,"night_to_day":T,"night":B}: the scene's light, the
// meter's reading (the infrared light's reflection included at night), the thresholds the
// processor holds and its state.
Reply sceneLight(ServedCamera& camera, const HttpRequest& request);
// Body: a light 0..100, set as `light` sets it; the same answer; 400 for anything else.
Reply setSceneLight(ServedCamera& camera, const HttpRequest& request);
// Body: a built-in curve; the day replayed on a copy of the device root with the served
// controller's day/night and infrared values as they are now: simulate-day's JSON object; 503
// while another replay runs.
Reply replayDayOfLight(ServedCamera& camera, const HttpRequest& request);
