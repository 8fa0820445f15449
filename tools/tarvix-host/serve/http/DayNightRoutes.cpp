// The light routes steer the simulated scene; the replay route runs simulate-day on a copy of
// the served root with the values the page shows, so a changed delay shows at once.
#include "DayNightRoutes.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "Json.h"
#include "LightCurve.h"
#include "TextReader.h"
#include "ReplayOnCopy.h"
#include "Replies.h"
#include "SimCamera.h"

namespace {

constexpr int32_t kMinLight = 0;
constexpr int32_t kMaxLight = 100;
constexpr char kRootVariable[] = "TARVIX_ROOT";
constexpr size_t kShownBodyBytes = 40;
// What the replay takes from the served controller: the day/night mode, thresholds, delay,
// sensitivity, timed hours and the infrared light.
constexpr char kReplayedKeys[] = "(144,145,146,147,154,149,150,151,152,160,161,162,163)";

// One replay at a time: each is a program run of its own on a copy of the root.
std::mutex g_replayRunning;

std::string shown(const std::string& body) { return body.substr(0, kShownBodyBytes); }

bool knownCurve(const std::string& name)
{
    LightCurve curve("", {});
    return builtInCurve(name, curve);
}

} // namespace

Reply sceneLight(ServedCamera& camera, const HttpRequest&)
{
    const daynight::Settings settings = camera.camera.dayNightSettings();
    const Json answer = {{"light", camera.camera.light()},
                         {"reading", camera.camera.meterReading()},
                         {"day_to_night", settings.dayToNight},
                         {"night_to_day", settings.nightToDay},
                         {"night", camera.camera.isNight()}};
    return Reply{kOk, kJsonType, jsonText(answer) + "\n", ""};
}

Reply setSceneLight(ServedCamera& camera, const HttpRequest& request)
{
    int32_t percent = -1;
    if (!parseInt(request.body, percent) || percent < kMinLight || percent > kMaxLight)
        return textReply(kBadRequest, "the light is a percent 0..100, not \"" + shown(request.body) + "\"");
    camera.camera.setLight(percent);
    return sceneLight(camera, request);
}

Reply replayDayOfLight(ServedCamera& camera, const HttpRequest& request)
{
    if (!knownCurve(request.body))
        return textReply(kBadRequest,
                         "the curve is one of " + builtInCurveNames() + ", not \"" + shown(request.body) + "\"");
    const std::unique_lock<std::mutex> running(g_replayRunning, std::try_to_lock);
    if (!running.owns_lock())
        return textReply(kBusy, "another replay is running; ask again when it has ended");
    std::string pairs;
    if (!camera.sensor.getParameters(kReplayedKeys, pairs))
        return textReply(kFailed, "the controller did not give its day/night values");
    const char* root = std::getenv(kRootVariable);
    std::string results;
    std::string error;
    if (!replayOnCopy(root ? root : "", "", {"--json"}, {"--curve", request.body, "--with", pairs}, results, error))
        return textReply(kFailed, "the replay failed: " + error);
    return Reply{kOk, kJsonType, results, ""};
}
