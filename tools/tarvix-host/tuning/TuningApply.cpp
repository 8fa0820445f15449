// Export's and import's work on a controller, shared by the command line and the settings page.
#include "TuningApply.h"

#include "SchemeFiles.h"
#include "SchemeJournal.h"
#include "SettingsDocument.h"
#include "SettingsService.h"
#include "sensor.h"

namespace {

// Reads a camera's tuning out of its schemes, checks a tuning's values against the settings, and
// writes a tuning back scheme by scheme. The check and the write are separate calls: tuningRefusal
// finds the first value that would be refused, while applyTuning selects each scheme in turn,
// applies its values and flushes it. Progress goes through the report callback, so the code here
// does not depend on where the messages end up.
constexpr int32_t kManualMode = 0;
constexpr size_t kPathRoom = 512;
constexpr int kNoRecord = -1;

std::vector<std::string> schemeFilesOf(int cameraId, const TuningFile& tuning)
{
    std::vector<std::string> files;
    for (const TunedScheme& scheme : tuning.schemes) {
        char path[kPathRoom];
        sensorSchemeFileName(cameraId, scheme.index, path, sizeof(path));
        files.push_back(path);
    }
    return files;
}

// Reports a result and hands back whether it was a success, so the caller can fold it into its
// own; a result of -3 is reported as "failed (-3)" after the label.
bool said(const TuningReport& say, const std::string& label, int result)
{
    say(label + (result == SNS_SUCCESS ? ": ok" : ": failed (" + std::to_string(result) + ")"));
    return result == SNS_SUCCESS;
}

// A call that succeeds as a whole can still refuse single values. That counts as a failure here,
// and only the first reason is reported.
bool saidApplied(const TuningReport& say, const std::string& label, const ApplyResult& result)
{
    if (result.result == SNS_SUCCESS && !result.refused.empty()) {
        say(label + ": refused: " + result.refused.front().reason);
        return false;
    }
    return said(say, label, result.result);
}

} // namespace

std::vector<u32> settingKeys(const SettingsDocument& document)
{
    std::vector<u32> keys;
    for (const Setting& setting : document.settings())
        keys.push_back(setting.key);
    return keys;
}

// Keys the cache has no record for are left out, so the result can be shorter than keys.
std::vector<KeyVal> schemeValues(ISensorController& sensor, const std::vector<u32>& keys, int32_t scheme)
{
    std::vector<KeyVal> values;
    for (u32 key : keys) {
        u32 value = 0;
        if (sensor.getKeyValFromCache(static_cast<u32>(scheme), key, value) != kNoRecord)
            values.push_back(KeyVal{key, static_cast<int32_t>(value)});
    }
    return values;
}

TuningFile savedTuning(ISensorController& sensor, int cameraId, u32 schemeSum)
{
    TuningFile tuning;
    int mode = kManualMode;
    sensor.getParamMode(mode);
    tuning.mode = mode;
    for (u32 scheme = 0; scheme < schemeSum; ++scheme) {
        const int32_t index = static_cast<int32_t>(scheme);
        tuning.schemes.push_back({index, savedRecords(cameraId, index), {}});
    }
    return tuning;
}

// In manual mode, so that the worker does not switch in between. The scheme files change under
// a journal: all of them, or (a failure, a kill) none.
bool applyTuning(const TunedCamera& camera, const TuningFile& tuning, bool force, const TuningReport& say)
{
    ISensorController& sensor = camera.sensor;
    SchemeJournal journal(schemeFilesOf(camera.cameraId, tuning));
    // Checked before the controller is touched, so giving up here leaves its mode and scheme
    // alone.
    if (!journal.begun()) {
        say("import: cannot keep copies of the scheme files; nothing: failed");
        return false;
    }
    int current = 0;
    int mode = kManualMode;
    // Both are read before manual mode is set; read later, the mode would be the manual one set
    // here.
    sensor.getParamScheme(current);
    sensor.getParamMode(mode);
    sensor.setParamMode(kManualMode);
    bool succeeded = true;
    for (const TunedScheme& scheme : tuning.schemes) {
        const std::string label = "import scheme " + std::to_string(scheme.index);
        if (!sensor.setParamScheme(scheme.index)) {
            say(label + ": failed");
            succeeded = false;
            break;
        }
        // The call stands left of && so that it still runs, and reports, after an earlier scheme
        // has failed. A scheme without values is still flushed.
        if (!scheme.values.empty())
            succeeded = saidApplied(say, label, camera.settings.apply(sensor, scheme.values, force)) && succeeded;
        succeeded = said(say, label + " flush", sensor.flush()) && succeeded;
    }
    // The scheme goes back while manual mode still holds; the mode follows, taken from the tuning
    // if it names one.
    sensor.setParamScheme(current);
    sensor.setParamMode(tuning.mode.value_or(mode));
    if (!succeeded) {
        say(journal.rollBack() ? "import: failed; the scheme files are as they were before it"
                               : "import: failed; the scheme files could not all be put back");
        return false;
    }
    journal.commit();
    return true;
}

std::optional<std::string> tuningRefusal(const TunedCamera& camera, const TuningFile& tuning, bool force)
{
    for (const TunedScheme& scheme : tuning.schemes) {
        // Values and line numbers are matched by position, and the loop ends with the shorter
        // list.
        for (size_t i = 0; i < scheme.values.size() && i < scheme.lines.size(); ++i) {
            // One value at a time, so a refusal can be tied to its own line.
            const std::vector<Refusal> refused = camera.settings.check(camera.sensor, {scheme.values[i]}, force);
            if (!refused.empty())
                return "line " + std::to_string(scheme.lines[i]) + ": " + refused.front().reason;
        }
    }
    return std::nullopt;
}
