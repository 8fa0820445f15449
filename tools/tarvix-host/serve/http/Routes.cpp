// The settings page's interface: the route table and what each route asks of the controller.
#include "Routes.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "ApiIndex.h"
#include "DayNightRoutes.h"
#include "DependencyRoute.h"
#include "Json.h"
#include "Onvif.h"
#include "PreviewRoute.h"
#include "KeyNames.h"
#include "MeasureRoute.h"
#include "Replies.h"
#include "RequestChecks.h"
#include "SaveRefusal.h"
#include "SchemeFiles.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "SimCamera.h"
#include "SnapshotRoute.h"
#include "TuningRoutes.h"
#include "WebFiles.h"

namespace {

constexpr char kXmlType[] = "application/xml; charset=utf-8";
constexpr char kGet[] = "GET";
constexpr char kHead[] = "HEAD";
constexpr char kPost[] = "POST";
// These two are also the ends of the range setMode accepts, so they must stay adjacent and in this
// order.
constexpr int32_t kManualMode = 0;
constexpr int32_t kAutomaticMode = 1;
// The simulated camera keeps both processor channels at one frame rate.
constexpr int kFrameRateChannel = 0;
// The simulated scene's words, as the host program's commands.
constexpr char kDay[] = "day";
constexpr char kNight[] = "night";
// A long run's log is read in pieces: "next" says where the following one starts.
constexpr size_t kMaxCallsPerAnswer = 1000;

Reply done() { return textReply(kOk, "ok"); }

// Successful JSON answers are built here with status 200; refusals and failures go out as plain
// text through textReply instead.
Reply json(const Json& object) { return Reply{kOk, kJsonType, jsonText(object) + "\n", ""}; }

// The factory set has the index just after the user schemes: with 4 user schemes, 0 to 3 are
// theirs and 4 is the factory set.
int32_t factoryScheme(const ServedCamera& camera)
{
    // The count is unsigned, so it is capped before the cast. A value above the int32 maximum
    // could otherwise turn negative and leave switchScheme with a range that accepts nothing.
    return static_cast<int32_t>(std::min<u32>(camera.schemeSum, std::numeric_limits<int32_t>::max()));
}

// Reached only for paths that isPagePath accepts, so a file that cannot be read is the server's
// failure (500) and not an unknown page (404).
Reply pageFile(const HttpRequest& request)
{
    const std::optional<WebFile> file = webFile(request.path);
    if (!file)
        return textReply(kFailed, "the page file for " + request.path + " cannot be read");
    return Reply{kOk, file->contentType, file->bytes, ""};
}

Reply styleDocument(ServedCamera& camera, const HttpRequest&)
{
    const std::string style = camera.sensor.getUIStyleFile();
    if (style.empty())
        return textReply(kFailed, "the controller has no UI style document");
    return Reply{kOk, kXmlType, style, ""};
}

// Both forms of /api/values end here. A fault in the id list is the client's (400) and is found
// before getParameters runs; a failure after that is the controller's (500).
Reply valuesOf(ServedCamera& camera, const std::string& ids)
{
    if (const std::optional<std::string> problem = idListProblem(camera.sensor, ids))
        return textReply(kBadRequest, *problem);
    std::string pairs;
    if (!camera.sensor.getParameters(ids, pairs))
        return textReply(kFailed, "getParameters failed");
    return Reply{kOk, kTextType, pairs, ""};
}

Reply valuesByQuery(ServedCamera& camera, const HttpRequest& request)
{
    // Only a missing parameter is refused here; an empty "ids=" goes on to idListProblem like any
    // other list.
    if (!request.hasParam("ids"))
        return textReply(kBadRequest, "GET /api/values needs ?ids=(KEY,...)");
    return valuesOf(camera, request.param("ids"));
}

// The whole body is the id list, with no "ids=" in front. Although it only reads, it is a POST, so
// answer() applies the Origin check to it too.
Reply valuesByBody(ServedCamera& camera, const HttpRequest& request) { return valuesOf(camera, request.body); }

// The body is parsed completely before anything is applied, so a syntax problem anywhere in it
// means no pair reaches the settings service.
Reply setPairs(ServedCamera& camera, const HttpRequest& request)
{
    const PairText pairs = readPairText(request.body);
    if (pairs.problem)
        return textReply(kBadRequest, *pairs.problem);
    // force=1, as the command line's --force: the values go to the library unchecked, to see its answer.
    const ApplyResult result = camera.settings.apply(camera.sensor, pairs.pairs, request.param("force") == "1");
    // The negated result is reported as the key: -12 reads as key 12. The widening comes before
    // the minus because the lowest int has no positive counterpart.
    if (result.result != SNS_SUCCESS)
        return textReply(kFailed,
                         "setParameters failed at key " + std::to_string(-static_cast<long long>(result.result)));
    // Only the first refusal's reason is sent, even when the list holds more.
    if (!result.refused.empty())
        return textReply(kBadRequest, result.refused.front().reason);
    return done();
}

Reply flush(ServedCamera& camera, const HttpRequest&)
{
    const int result = camera.sensor.flush();
    if (result != SNS_SUCCESS)
        return textReply(kFailed, "not saved (" + std::to_string(result) + "): " + saveRefusal(camera.sensor, result));
    return done();
}

// The current scheme's values its file does not hold: what Save would write.
Reply unsaved(ServedCamera& camera, const HttpRequest&)
{
    const UnsavedState state = currentUnsaved(camera.sensor, camera.cameraId, camera.schemeSum);
    // Starts as an array so that a scheme with nothing unsaved answers with an empty list and not
    // null.
    Json keys = Json::array();
    for (u32 key : state.keys)
        keys.push_back({{"id", key}, {"name", keyName(key)}});
    return json({{"scheme", state.scheme}, {"keys", keys}});
}

Reply currentScheme(ServedCamera& camera, const HttpRequest&)
{
    int scheme = -1;
    if (!camera.sensor.getParamScheme(scheme))
        return textReply(kFailed, "getParamScheme failed");
    // "schemes" counts the user schemes only, so "scheme" equal to "schemes" means that the
    // factory set is current.
    return json({{"scheme", scheme}, {"schemes", camera.schemeSum}});
}

Reply switchScheme(ServedCamera& camera, const HttpRequest& request)
{
    const int32_t factory = factoryScheme(camera);
    // The upper bound is included: the factory set can be chosen like a user scheme.
    const std::optional<int32_t> scheme = numberIn(request.body, 0, factory);
    if (!scheme)
        return textReply(kBadRequest, "the scheme is a number from 0 to " + std::to_string(factory) + " (" +
                                          std::to_string(factory) + ": the factory set), not \"" +
                                          printable(request.body) + "\"");
    if (!camera.sensor.setParamScheme(*scheme))
        return textReply(kFailed, "setParamScheme failed");
    // The answer is read back from the controller and not echoed from the body, so the client sees
    // the scheme that is now in force. The same pattern closes setMode, setFrameRate and setScene.
    return currentScheme(camera, request);
}

Reply currentMode(ServedCamera& camera, const HttpRequest&)
{
    int mode = -1;
    if (!camera.sensor.getParamMode(mode))
        return textReply(kFailed, "getParamMode failed");
    return json({{"mode", mode}});
}

Reply setMode(ServedCamera& camera, const HttpRequest& request)
{
    const std::optional<int32_t> mode = numberIn(request.body, kManualMode, kAutomaticMode);
    if (!mode)
        return textReply(kBadRequest, "the mode is 0 (manual) or 1 (the worker switches), not \"" +
                                          printable(request.body) + "\"");
    if (!camera.sensor.setParamMode(*mode))
        return textReply(kFailed, "setParamMode failed");
    return currentMode(camera, request);
}

Reply resetToLast(ServedCamera& camera, const HttpRequest&)
{
    return camera.sensor.resetToLastParameters() ? done() : textReply(kFailed, "resetToLastParameters failed");
}

Reply factoryReset(ServedCamera& camera, const HttpRequest&)
{
    // The result is held, not returned at once, because the catalogue has to be told of the reload
    // whether or not the reset succeeded.
    const bool reset = camera.sensor.resetParameters();
    // The controller read its style again as it restarted.
    camera.settings.catalogue().styleReloaded();
    return reset ? done() : textReply(kFailed, "resetParameters failed");
}

Reply frameRate(ServedCamera& camera, const HttpRequest&)
{
    return json({{"fps", camera.camera.frameRates().at(kFrameRateChannel)}});
}

Reply setFrameRate(ServedCamera& camera, const HttpRequest& request)
{
    const std::optional<int32_t> fps = numberIn(request.body, SimCamera::kMinFrameRate, SimCamera::kMaxFrameRate);
    if (!fps)
        return textReply(kBadRequest, "the frame rate is a number from " + std::to_string(SimCamera::kMinFrameRate) +
                                          " to " + std::to_string(SimCamera::kMaxFrameRate) + ", not \"" +
                                          printable(request.body) + "\"");
    camera.camera.setFrameRate(*fps);
    return frameRate(camera, request);
}

Reply scene(ServedCamera& camera, const HttpRequest&)
{
    return json(Json{{"night", camera.camera.isNight()}});
}

Reply setScene(ServedCamera& camera, const HttpRequest& request)
{
    // The match is exact: "Day", or "day" with a line break after it, is refused. Past this check
    // a body that is not night can only be day.
    if (request.body != kDay && request.body != kNight)
        return textReply(kBadRequest, "the scene is day or night, not \"" + printable(request.body) + "\"");
    camera.camera.setNight(request.body == kNight);
    return scene(camera, request);
}

Json callObject(const SimCamera::LayerCall& call)
{
    return {{"channel", call.channel},
            {"cmd", call.cmd},
            {"opt", call.opt},
            {"value", call.value},
            {"result", call.result}};
}

// The processor's calls from index since on: {"next":N,"calls":[...]}.
Reply callLog(ServedCamera& camera, const HttpRequest& request)
{
    // One copy serves the bounds, the slice and "next", so calls logged while the answer is built
    // cannot make them disagree.
    const std::vector<SimCamera::LayerCall> calls = camera.camera.layerCalls();
    const int32_t logged = static_cast<int32_t>(std::min<size_t>(calls.size(), std::numeric_limits<int32_t>::max()));
    const std::string sinceText = request.hasParam("since") ? request.param("since") : "0";
    // An index equal to the log's length is accepted: a client that has read everything gets an
    // empty list and the same "next", and can keep polling with it.
    const std::optional<int32_t> since = numberIn(sinceText, 0, logged);
    if (!since)
        return textReply(kBadRequest, "since is a call index from 0 to " + std::to_string(logged) + ", not \"" +
                                          printable(sinceText) + "\"");
    const size_t first = static_cast<size_t>(*since);
    // With 2500 calls, since=0 gives calls 0 to 999 and next 1000; since=2000 gives the last 500
    // and next 2500.
    const size_t end = std::min(calls.size(), first + kMaxCallsPerAnswer);
    Json list = Json::array();
    for (size_t i = first; i < end; ++i)
        list.push_back(callObject(calls[i]));
    return json({{"next", end}, {"calls", list}});
}

Reply apiIndex(ServedCamera&, const HttpRequest&) { return json(apiIndexJson()); }

using Handler = Reply (*)(ServedCamera&, const HttpRequest&);

// Paths are compared whole, with no patterns, and a path that takes two methods has a row for
// each.
struct Route {
    const char* method;
    const char* path;
    Handler handle;
};

// HEAD needs no rows, since answer() looks it up as GET. The order of a path's rows is the order
// of its methods in a 405. Server::finish tells the event streams of a change only if findApiRoute
// also knows the route and marks it as changing, so a new row that changes the camera needs that
// entry as well.
const Route kRoutes[] = {
    {kGet, "/api", apiIndex},
    {kGet, "/api/style", styleDocument},
    {kGet, "/api/values", valuesByQuery},
    {kPost, "/api/values", valuesByBody},
    {kPost, "/api/set", setPairs},
    {kPost, "/api/flush", flush},
    {kGet, "/api/unsaved", unsaved},
    {kGet, "/api/dependencies", settingDependencyTable},
    {kGet, "/api/scheme", currentScheme},
    {kPost, "/api/scheme", switchScheme},
    {kGet, "/api/mode", currentMode},
    {kPost, "/api/mode", setMode},
    {kPost, "/api/reset-last", resetToLast},
    {kPost, "/api/factory-reset", factoryReset},
    {kGet, "/api/sim/fps", frameRate},
    {kPost, "/api/sim/fps", setFrameRate},
    {kGet, "/api/sim/daynight", scene},
    {kPost, "/api/sim/daynight", setScene},
    {kGet, "/api/sim/light", sceneLight},
    {kPost, "/api/sim/light", setSceneLight},
    {kPost, "/api/sim/replay", replayDayOfLight},
    {kGet, "/api/sim/calls", callLog},
    {kGet, "/api/preview.png", previewImage},
    {kGet, "/api/channels", previewChannels},
    {kGet, "/api/measure", measureRoute},
    {kGet, "/api/schemes/compare", compareSchemes},
    {kGet, "/api/tuning", tuningDownload},
    {kPost, "/api/tuning", tuningUpload},
};

// A browser sends Origin with every change; another site's page must not steer the camera.
bool isForeign(const HttpRequest& request)
{
    // Clients other than browsers usually send no Origin, and their changes are let through.
    if (!request.hasHeader("Origin"))
        return false;
    return request.header("Origin") != "http://" + request.header("Host");
}

Reply wrongMethod(const HttpRequest& request, const std::string& allow)
{
    Reply reply = textReply(kWrongMethod, printable(request.method) + " is not allowed on " + printable(request.path) +
                                              "; it takes " + allow);
    // Server::send turns this field into the Allow header, which HTTP requires with a 405.
    reply.allow = allow;
    return reply;
}

} // namespace

Reply answer(ServedCamera& camera, const HttpRequest& request)
{
    // The library answers HEAD with a GET's headers and no body.
    const std::string method = request.method == kHead ? kGet : request.method;
    // This stands ahead of every dispatch below, so it covers the ONVIF and page paths as well as
    // the table. It tests the mapped method, so a HEAD is not taken for a change.
    if (method != kGet && isForeign(request))
        return textReply(kForbidden, "refused: a change asked by the page of another site (Origin " +
                                         printable(request.header("Origin")) + ")");
    // The snapshot and ONVIF paths get the request without a method check here; it still carries
    // the original method, HEAD included.
    if (request.path == onvif::kSnapshotPath)
        return onvif::snapshotReply(camera, request);
    if (onvif::isOnvifPath(request.path))
        return onvif::answerOnvif(camera, request);
    if (isPagePath(request.path))
        return method == kGet ? pageFile(request) : wrongMethod(request, kGet);
    // Gathers the methods of rows whose path matched but whose method did not. DELETE on
    // /api/scheme ends with "GET, POST".
    std::string allow;
    for (const Route& route : kRoutes) {
        if (request.path != route.path)
            continue;
        if (method == route.method)
            return route.handle(camera, request);
        allow += (allow.empty() ? "" : ", ") + std::string(route.method);
    }
    // Still empty after the loop means that no row has this path, which separates the 404 from the
    // 405.
    if (allow.empty())
        return textReply(kNotFound, "no such page or route: " + printable(request.path));
    return wrongMethod(request, allow);
}
