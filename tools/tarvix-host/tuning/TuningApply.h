// What export writes and import applies, for any front end: the command line through its
// channel, the settings page through its served controller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "TuningFile.h"

class SettingsDocument;
class SettingsService;

// A tuning file's camera: the controller, the one way its values are set, and the number that
// names its scheme files.
struct TunedCamera {
    ISensorController& sensor;
    SettingsService& settings;
    int cameraId;
};

// Each message line an import gives as it goes.
using TuningReport = std::function<void(const std::string&)>;

// The keys of the settings the document holds, in its order.
std::vector<u32> settingKeys(const SettingsDocument& document);
// The values a scheme holds (the factory set: the index after the user schemes), in keys' order.
std::vector<KeyVal> schemeValues(ISensorController& sensor, const std::vector<u32>& keys, int32_t scheme);
// What export writes: the mode and every saved user scheme.
TuningFile savedTuning(ISensorController& sensor, int cameraId, u32 schemeSum);
// Applies and saves every scheme of the file, all of the scheme files or none; the scheme and
// mode current before are restored (the mode is the file's when it names one).
bool applyTuning(const TunedCamera& camera, const TuningFile& tuning, bool force, const TuningReport& say);
// The first value of the file the settings documents refuse, as "line N: why", before anything
// is applied; none when every value would be taken.
std::optional<std::string> tuningRefusal(const TunedCamera& camera, const TuningFile& tuning, bool force);
