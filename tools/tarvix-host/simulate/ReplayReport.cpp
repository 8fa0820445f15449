// The timeline of a replay, one line an event, then its summary; --json one object of both.
#include "ReplayReport.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "Json.h"
#include "Output.h"

namespace {

// Turns a finished replay into output, either as text lines or as a single JSON object, depending
// on the form the output is set to. Both paths read the same heading and result and change
// neither. Event times are held as seconds from the replay's start, so the start second is added
// before a time is shown. Channel numbers appear only when the heading is tagged.
constexpr double kSecondsPerHour = 3600.0;
constexpr int64_t kSecondsPerMinute = 60;
constexpr size_t kHourMinuteLength = 5; // "HH:MM" of "HH:MM:SS"

// Rounds to a tenth of an hour, so 5400 seconds read as 1.5 h.
std::string hours(int64_t seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f h", static_cast<double>(seconds) / kSecondsPerHour);
    return text;
}

std::string kindOf(const ReplayEvent& event) { return event.dayNight ? "daynight" : "scheme"; }

// A day/night event shows its new state bare, while a scheme event has the word scheme put before
// it, so the two kinds can be told apart on the line.
std::string eventLine(const ReplayHeading& heading, const ReplayEvent& event)
{
    const std::string channel = heading.tagged ? "ch" + std::to_string(event.channel) + " " : "";
    const std::string to = event.dayNight ? event.to : "scheme " + event.to;
    return "  " + clockText(heading.startSecond + event.second) + "  " + channel + to + ": " + event.cause;
}

std::string summaryLine(const ReplayResult& result)
{
    // A negative shortest stay means there was none; zero is still printed as a time.
    const std::string stay = result.shortestStay < 0 ? "none" : clockText(result.shortestStay);
    return "simulate-day: " + std::to_string(result.switches) + (result.switches == 1 ? " switch, " : " switches, ") +
           hours(result.daySeconds) +
           " at day, " + hours(result.nightSeconds) + " at night, shortest stay " + stay;
}

void printText(Output& out, const ReplayHeading& heading, const ReplayResult& result)
{
    out.raw("simulate-day: curve " + heading.curve + " from " +
            clockText(heading.startSecond).substr(0, kHourMinuteLength) + " for " + std::to_string(heading.hours) +
            " h");
    // The starting states carry the start time itself and come before the events, so the timeline
    // reads on from a known state.
    for (const auto& [channel, state] : result.start)
        out.raw("  " + clockText(heading.startSecond) + "  " + (heading.tagged ? "ch" + std::to_string(channel) + " " : "") +
                "start: " + state);
    for (const ReplayEvent& event : result.events)
        out.raw(eventLine(heading, event));
    out.raw(summaryLine(result));
}

Json eventJson(const ReplayHeading& heading, const ReplayEvent& event)
{
    Json member = Json::object();
    member["time"] = clockText(heading.startSecond + event.second);
    if (heading.tagged)
        member["channel"] = event.channel;
    member["kind"] = kindOf(event);
    member["to"] = event.to;
    member["cause"] = event.cause;
    return member;
}

void printJson(Output& out, const ReplayHeading& heading, const ReplayResult& result)
{
    Json object = Json::object();
    object["command"] = "simulate-day";
    object["switches"] = result.switches;
    // Whole minutes: the division drops the leftover seconds, so 5430 seconds give 90.
    object["night_minutes"] = result.nightSeconds / kSecondsPerMinute;
    Json events = Json::array();
    for (const ReplayEvent& event : result.events)
        events.push_back(eventJson(heading, event));
    object["events"] = events;
    object["curve"] = heading.curve;
    object["start"] = clockText(heading.startSecond).substr(0, kHourMinuteLength);
    object["hours"] = heading.hours;
    object["day_minutes"] = result.daySeconds / kSecondsPerMinute;
    // Null instead of the negative marker, so a reader cannot take it for a length.
    object["shortest_stay_seconds"] = result.shortestStay < 0 ? Json(nullptr) : Json(result.shortestStay);
    object["light_by_minute"] = result.lightByMinute;
    out.raw(jsonText(object));
}

} // namespace

void printReplay(Output& out, const ReplayHeading& heading, const ReplayResult& result)
{
    if (out.form() == ResultForm::json)
        printJson(out, heading, result);
    else
        printText(out, heading, result);
}
