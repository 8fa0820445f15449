// Schemes compared and tuning files moved by the page, through the tuning commands' own code.
#include "TuningRoutes.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "BadInput.h"
#include "Json.h"
#include "KeyNames.h"
#include "Replies.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "ShownText.h"
#include "TextReader.h"
#include "TuningApply.h"

namespace {

// Answers three page requests for one served camera: comparing two schemes setting by setting,
// downloading the saved tuning as text, and uploading a tuning to apply. A comparison turns both
// request words into scheme numbers, reads both sides for one shared list of keys and pairs the
// values key by key. An upload is parsed, then checked for refusal, then applied, and a failure at
// any of these steps ends the request with its own reply.
constexpr char kFactoryWord[] = "factory";
// How an upload is named in its messages, as import names its file.
constexpr char kUploadName[] = "the upload";

// The factory set's index is the count of user schemes: with schemeSum 4 the user schemes are 0 to
// 3 and factory is 4. The clamp keeps a huge unsigned count from turning negative in the cast.
int32_t factoryOf(const ServedCamera& camera)
{
    return static_cast<int32_t>(std::min<u32>(camera.schemeSum, std::numeric_limits<int32_t>::max()));
}

// A scheme number 0..factory, or the word for the factory set.
std::optional<int32_t> schemeOf(const ServedCamera& camera, const std::string& word)
{
    const int32_t factory = factoryOf(camera);
    if (word == kFactoryWord)
        return factory;
    int32_t index = 0;
    // The factory index is accepted as a number too, so with four user schemes "4" and "factory"
    // mean the same, while "5" and "-1" give nullopt.
    if (!parseInt(word, index) || index < 0 || index > factory)
        return std::nullopt;
    return index;
}

Json sideOf(const ServedCamera& camera, int32_t scheme)
{
    const bool factory = scheme == factoryOf(camera);
    return {{"scheme", scheme}, {"label", factory ? std::string("factory") : "scheme " + std::to_string(scheme)}};
}

// Returns nullopt for a key that is not in the list, so a missing value stays distinct from a
// stored 0.
std::optional<int32_t> valueOf(const std::vector<KeyVal>& values, u32 key)
{
    for (const KeyVal& pair : values)
        if (pair.key == key)
            return pair.value;
    return std::nullopt;
}

Json valueJson(const std::optional<int32_t>& value) { return value ? Json(*value) : Json(nullptr); }

// The setting's name as the settings page shows it: its label, else the key's name.
std::string labelOf(const SettingsDocument& document, u32 key)
{
    const Setting* setting = document.find(key);
    return setting && !setting->label.empty() ? setting->label : keyName(key);
}

TunedCamera tunedCamera(ServedCamera& camera) { return TunedCamera{camera.sensor, camera.settings, camera.cameraId}; }

} // namespace

Reply compareSchemes(ServedCamera& camera, const HttpRequest& request)
{
    const std::optional<int32_t> a = schemeOf(camera, request.param("a"));
    const std::optional<int32_t> b = schemeOf(camera, request.param("b"));
    // When a is valid the fault must lie with b, so the message quotes b; when both are bad it
    // quotes a.
    if (!a || !b)
        return textReply(kBadRequest, "a and b are each a scheme number from 0 to " +
                                          std::to_string(factoryOf(camera)) + " or factory, not \"" +
                                          printable(request.param(a ? "b" : "a")) + "\"");
    // Holding the shared pointer keeps the document alive while the loop below looks up labels in
    // it.
    const std::shared_ptr<const SettingsDocument> document = camera.settings.catalogue().document(camera.sensor);
    if (!document)
        return textReply(kFailed, "the controller has no settings document");
    const std::vector<u32> keys = settingKeys(*document);
    const std::vector<KeyVal> first = schemeValues(camera.sensor, keys, *a);
    const std::vector<KeyVal> second = schemeValues(camera.sensor, keys, *b);
    Json settings = Json::array();
    size_t differing = 0;
    for (u32 key : keys) {
        const std::optional<int32_t> one = valueOf(first, key);
        const std::optional<int32_t> other = valueOf(second, key);
        // As diff: a value only one side holds is no difference.
        const bool differs = one && other && *one != *other;
        differing += differs ? 1 : 0;
        // Equal settings are listed too, so the page gets every key: 5 against 7 is marked as
        // differing, 5 against null is not.
        settings.push_back(
            {{"id", key},
             {"name", keyName(key)},
             {"label", labelOf(*document, key)},
             {"a", valueJson(one)},
             {"b", valueJson(other)},
             {"differs", differs}});
    }
    return Reply{kOk, kJsonType,
                 jsonText({{"a", sideOf(camera, *a)}, {"b", sideOf(camera, *b)}, {"differ", differing},
                           {"settings", settings}}) +
                     "\n",
                 ""};
}

Reply tuningDownload(ServedCamera& camera, const HttpRequest&)
{
    return Reply{kOk, kTextType, tuningText(savedTuning(camera.sensor, camera.cameraId, camera.schemeSum)), ""};
}

Reply tuningUpload(ServedCamera& camera, const HttpRequest& request)
{
    TuningFile tuning;
    try {
        tuning = readTuning("import", request.body, kUploadName, camera.schemeSum);
    } catch (const BadInput& bad) {
        return textReply(kBadRequest, bad.what);
    }
    // A value here is the reason for refusal, and returning now means applyTuning is never called
    // for a refused upload.
    if (const std::optional<std::string> refused = tuningRefusal(tunedCamera(camera), tuning, false))
        return textReply(kBadRequest, std::string("import: ") + kUploadName + " " + *refused);
    std::string said;
    // The callback gathers the progress lines in said, which are sent only if applying fails;
    // success gets a one-line summary instead.
    const bool applied = applyTuning(tunedCamera(camera), tuning, false,
                                     [&said](const std::string& line) { said += line + "\n"; });
    if (!applied)
        return Reply{kFailed, kTextType, said, ""};
    const size_t count = tuning.schemes.size();
    return textReply(kOk,
                     "import: " + std::to_string(count) + (count == 1 ? " scheme" : " schemes") + " applied and saved");
}
