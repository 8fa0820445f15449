// The ONVIF imaging service (ver20) on the controller: settings through the mapping table,
// options from the UI document, focus through the lens operations, presets as schemes.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <tinyxml.h>
#include <variant>

#include "ImagingMap.h"
#include "OnvifNames.h"
#include "PathWriter.h"
#include "Services.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "SoapXml.h"
#include "TextReader.h"

namespace onvif {

namespace {

// A scheme's token is this prefix and its number, so scheme 2 is "Scheme_2". Clients send the text
// back as PresetToken and setCurrentPreset compares it whole.
constexpr char kPresetPrefix[] = "Scheme_";
constexpr char kFactoryPreset[] = "Factory";
constexpr char kPresetType[] = "Custom";
// A relative focus move of one unit is one lens step; more than this at once is refused.
constexpr int kMaxFocusSteps = 64;

// The operation's video source token, when it names ours; the fault otherwise.
std::optional<SoapAnswer> sourceProblem(const OnvifCall& call)
{
    // An empty result means go on. The operations below that work on the video source call this
    // before they touch the camera, so a request with a missing or foreign token changes nothing.
    const std::optional<std::string> token = childText(call.operation, kImagingNs, "VideoSourceToken");
    if (!token)
        return faultEnvelope(Fault::InvalidArgs, "the request names no VideoSourceToken");
    if (*token != kVideoSourceToken)
        return faultEnvelope(Fault::NoSource, "there is no video source \"" + *token + "\"");
    return std::nullopt;
}

// The current values of the keys (ascending, each once), as the controller reads them; keys it
// does not answer are left out.
std::vector<KeyVal> currentValues(ServedCamera& camera, const std::vector<u32>& keys)
{
    // An empty key list returns before the controller is asked. A failed read gives the same empty
    // list, so callers see only values that are missing, not why.
    std::string pairs;
    if (keys.empty() || !camera.sensor.getParameters(writeIdList(keys), pairs))
        return {};
    return readPairText(pairs).pairs;
}

std::vector<u32> ascendingKeys(std::vector<u32> keys)
{
    // std::unique drops only neighbouring duplicates, so the sort has to come first: {7, 3, 7}
    // becomes {3, 7, 7} and then {3, 7}. This is the form currentValues asks for.
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// The caller keeps the returned pointer as long as it uses anything found in the document, since
// OfferedField holds references and not copies.
std::shared_ptr<const SettingsDocument> documentOf(ServedCamera& camera)
{
    return camera.settings.catalogue().document(camera.sensor);
}

std::optional<int32_t> valueOf(const std::vector<KeyVal>& values, u32 key)
{
    // A plain search for the first match. No value means the controller left the key out of its
    // answer, which is not the same as a value of 0.
    for (const KeyVal& pair : values) {
        if (pair.key == key)
            return pair.value;
    }
    return std::nullopt;
}

// The fields whose key the UI document offers now, with their settings.
struct OfferedField {
    // Both members are references: the field into the mapping table, the setting into the document
    // given to offeredFields. The list must not outlive that document.
    const ImagingField& field;
    const Setting& setting;
};

std::vector<OfferedField> offeredFields(const SettingsDocument& style)
{
    std::vector<OfferedField> offered;
    // The result keeps the order of the mapping table. needsMet depends on it, because a field
    // that needs another can only be met when the needed one comes earlier.
    for (const ImagingField& field : imagingFields()) {
        if (const Setting* setting = style.find(field.key))
            offered.push_back(OfferedField {field, *setting});
    }
    return offered;
}

// written: the setting paths written so far, the table's own texts.
bool needsMet(const ImagingField& field, const std::vector<std::string_view>& written)
{
    // An empty needs text means the field stands alone. Otherwise the needed setting path must
    // already be in written, compared by its characters and not by its pointer.
    return *field.needs == '\0' || std::find(written.begin(), written.end(), field.needs) != written.end();
}

SoapAnswer serviceCapabilities(const OnvifCall&)
{
    // The request names no video source and the answer is a fixed text, so neither the token check
    // nor the controller is involved.
    return answerEnvelope(xmlElement("timg:GetServiceCapabilitiesResponse", kImagingCapabilities));
}

// "<tt:NAME>text</tt:NAME>" for the path's last part, into element (reused from leaf to leaf).
void leafElement(std::string_view path, const std::string& text, std::string& element)
{
    // For "A/B" the name is "B". Without a slash rfind gives npos, and npos + 1 wraps round to 0,
    // so the whole path is the name.
    const std::string_view name = path.substr(path.rfind('/') + 1);
    element.assign("<tt:").append(name).append(">").append(text).append("</tt:").append(name).append(">");
}

SoapAnswer imagingSettings(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    const std::shared_ptr<const SettingsDocument> style = documentOf(call.camera);
    const std::vector<OfferedField> offered = offeredFields(*style);
    std::vector<u32> keys;
    // The keys of all offered fields are gathered first, so that the controller is read once for
    // the whole answer and not once for each field.
    for (const OfferedField& item : offered)
        keys.push_back(item.field.key);
    const std::vector<KeyVal> values = currentValues(call.camera, ascendingKeys(std::move(keys)));
    PathWriter writer;
    std::vector<std::string_view> written;
    std::string element;
    for (const OfferedField& item : offered) {
        // A field is left out when the controller gave no value, when the value has no ONVIF text,
        // or when the field it needs was left out. An omission therefore carries on to the fields
        // that depend on it.
        const std::optional<int32_t> value = valueOf(values, item.field.key);
        const std::optional<std::string> text = value ? onvifText(item.field, item.setting, *value) : std::nullopt;
        if (!text || !needsMet(item.field, written))
            continue;
        leafElement(item.field.settingPath, *text, element);
        writer.leaf(item.field.settingPath, element);
        // Recorded only after the leaf is written, so that a skipped field does not count as
        // present for later ones.
        written.push_back(item.field.settingPath);
    }
    return answerEnvelope(
        xmlElement("timg:GetImagingSettingsResponse", xmlElement("timg:ImagingSettings", writer.finish())));
}

struct Leaf {
    std::string path;
    std::string text;
};

// The leaf elements below the settings element with their paths; false when one is not in the schema's namespace.
bool collectLeaves(const TiXmlElement& parent, const std::string& prefix, std::vector<Leaf>& leaves)
{
    // Walks depth first in document order and joins the names with slashes: element A holding B
    // gives the path "A/B". Only elements without child elements become leaves. On false the list
    // may hold the leaves found so far, and the caller drops it.
    for (const TiXmlElement* child = parent.FirstChildElement(); child != nullptr;
         child = child->NextSiblingElement()) {
        if (namespaceOf(*child) != kSchemaNs)
            return false;
        const std::string path = prefix + localName(*child);
        if (child->FirstChildElement() == nullptr)
            leaves.push_back(Leaf {path, textOf(*child)});
        else if (!collectLeaves(*child, path + "/", leaves))
            return false;
    }
    return true;
}

// ForcePersistence: the schema's default is true.
std::optional<bool> persistence(const TiXmlElement& operation)
{
    // Three outcomes: a missing element counts as true, the two spellings of each boolean are
    // accepted, and any other text, such as "yes", gives no value, which setImagingSettings
    // answers with a fault.
    const std::optional<std::string> text = childText(operation, kImagingNs, "ForcePersistence");
    if (!text || *text == "true" || *text == "1")
        return true;
    if (*text == "false" || *text == "0")
        return false;
    return std::nullopt;
}

// The factory scheme comes right after the numbered ones. With a schemeSum of 4 the numbered
// schemes are 0 to 3 and the factory scheme is 4, which is why the preset loops run with <=.
int32_t factoryIndex(const ServedCamera& camera) { return static_cast<int32_t>(camera.schemeSum); }

bool onFactoryPreset(ServedCamera& camera)
{
    int scheme = -1;
    return camera.sensor.getParamScheme(scheme) && scheme == factoryIndex(camera);
}

// The request's settings as key values; the fault when one is unknown, not offered, or not of its field's form.
std::variant<std::vector<KeyVal>, SoapAnswer> requestedValues(
    const TiXmlElement& settings, const SettingsDocument& style, std::vector<Leaf>& paths)
{
    // Stops at the first leaf that fails. Nothing has been sent to the controller by then, so a
    // fault from here leaves the camera as it was.
    std::vector<Leaf> leaves;
    if (!collectLeaves(settings, "", leaves))
        return faultEnvelope(Fault::SettingsInvalid, std::string("imaging settings are elements of ") + kSchemaNs);
    std::vector<KeyVal> values;
    for (const Leaf& leaf : leaves) {
        const ImagingField* field = fieldAt(leaf.path);
        if (field == nullptr)
            return faultEnvelope(Fault::SettingsInvalid, leaf.path + " cannot be set on this camera");
        // A field can be in the mapping table and still be missing from the present document; that
        // gets a fault of its own, apart from an unknown path.
        const Setting* setting = style.find(field->key);
        if (setting == nullptr)
            return faultEnvelope(Fault::SettingsInvalid, leaf.path + " is not offered now");
        const std::optional<int32_t> value = keyValue(*field, *setting, leaf.text);
        if (!value)
            return faultEnvelope(
                Fault::SettingsInvalid, leaf.path + " \"" + leaf.text + "\" is out of range (see GetOptions)");
        // values and paths grow together, so paths[i] is the leaf that gave values[i].
        // setImagingSettings uses this to name the refused leaf, so one must not be added without
        // the other.
        values.push_back(KeyVal {field->key, *value});
        paths.push_back(leaf);
    }
    return values;
}

SoapAnswer setImagingSettings(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    const TiXmlElement* settings = childElement(call.operation, kImagingNs, "ImagingSettings");
    if (settings == nullptr)
        return faultEnvelope(Fault::InvalidArgs, "the request has no ImagingSettings");
    // Read before the settings are looked at, as it decides later both whether the factory preset
    // may be changed and whether the values are flushed.
    const std::optional<bool> persist = persistence(call.operation);
    if (!persist)
        return faultEnvelope(Fault::InvalidArgVal, "ForcePersistence is true or false");
    std::vector<Leaf> leaves;
    // The document lives only until the end of this statement. That is enough, because the key
    // values and leaves that come back are copies.
    auto requested = requestedValues(*settings, *documentOf(call.camera), leaves);
    if (SoapAnswer* fault = std::get_if<SoapAnswer>(&requested))
        return *fault;
    // A reference into the variant, so requested must stay unchanged for the rest of the function.
    const std::vector<KeyVal>& values = std::get<std::vector<KeyVal>>(requested);
    SettingsService& service = call.camera.settings;
    // The whole set is checked before the first value is written, so an out-of-range value does
    // not leave a half-applied request.
    const std::vector<Refusal> refused = service.check(call.camera.sensor, values, false);
    if (!refused.empty()) {
        // Finds the leaf behind the first refusal by key and value together, since a request may
        // name one key twice with different values. It relies on the refusal carrying a pair taken
        // from values.
        const size_t index = static_cast<size_t>(
            std::find_if(values.begin(), values.end(), [&refused](const KeyVal& pair) {
                return pair.key == refused.front().pair.key && pair.value == refused.front().pair.value;
            }) - values.begin());
        return faultEnvelope(Fault::SettingsInvalid, leaves[index].path + " \"" + leaves[index].text +
                                                         "\" is out of range (see GetOptions): " + refused.front().reason);
    }
    // Stands before the first write, so the refusal needs no undoing. With ForcePersistence false
    // the change goes through even on the factory preset, as nothing is saved.
    if (*persist && onFactoryPreset(call.camera))
        return faultEnvelope(Fault::SettingsInvalid,
            "the factory preset is read-only: choose another preset, or set ForcePersistence false");
    std::vector<u32> keys;
    for (const KeyVal& pair : values)
        keys.push_back(pair.key);
    // Must be read before apply: these are the values put back when the controller refuses a
    // setting or the flush fails.
    const std::vector<KeyVal> before = currentValues(call.camera, ascendingKeys(std::move(keys)));
    const bool applied = service.apply(call.camera.sensor, values, false).succeeded();
    // The flush runs only after a successful apply and only when the request wants the settings
    // kept. With ForcePersistence false the values are applied without being saved.
    if (applied && (!*persist || call.camera.sensor.flush() == SNS_SUCCESS))
        return answerEnvelope("<timg:SetImagingSettingsResponse/>");
    // Nothing stays applied when the controller refused a part; the values it had pass unchecked.
    service.apply(call.camera.sensor, before, true);
    // applied still holds the result of the first attempt, so the message tells a failed save from
    // refused settings.
    return faultEnvelope(
        Fault::ActionFailed, applied ? "the settings could not be saved" : "the camera refused the settings");
}

SoapAnswer options(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    const std::shared_ptr<const SettingsDocument> style = documentOf(call.camera);
    PathWriter writer;
    std::vector<std::string_view> written;
    // Uses the same table order and needs rule as imagingSettings but reads no values from the
    // controller: what can be chosen comes from the document alone.
    for (const OfferedField& item : offeredFields(*style)) {
        const std::string elements = optionElements(item.field, item.setting);
        if (elements.empty() || !needsMet(item.field, written))
            continue;
        writer.leaf(item.field.optionPath, elements);
        // The options go out under optionPath, yet the setting path is recorded, because needs
        // names setting paths.
        written.push_back(item.field.settingPath);
    }
    return answerEnvelope(xmlElement("timg:GetOptionsResponse", xmlElement("timg:ImagingOptions", writer.finish())));
}

std::string floatRange(double low, double high)
{
    return xmlElement("tt:Min", floatText(low)) + xmlElement("tt:Max", floatText(high));
}

SoapAnswer moveOptions(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    // These are the limits focusSteps enforces: a distance from -64 to 64 and a speed from -1 to
    // 1. Absolute is not offered, and focusSteps refuses it.
    const std::string relative =
        xmlElement("tt:Relative", xmlElement("tt:Distance", floatRange(-kMaxFocusSteps, kMaxFocusSteps)));
    const std::string continuous = xmlElement("tt:Continuous", xmlElement("tt:Speed", floatRange(-1, 1)));
    return answerEnvelope(
        xmlElement("timg:GetMoveOptionsResponse", xmlElement("timg:MoveOptions", relative + continuous)));
}

// Lens steps towards far (positive) or near (negative); false when the lens refused one.
bool stepFocus(ServedCamera& camera, int steps)
{
    // One lens call for each step, so -3 calls focusNear three times and 0 succeeds without a
    // call. When a step is refused the earlier ones are not taken back.
    for (int i = 0; i < std::abs(steps); ++i) {
        if (!(steps > 0 ? camera.sensor.focusFar() : camera.sensor.focusNear()))
            return false;
    }
    return true;
}

// The steps a move asks for: a relative distance in steps, or one step in a continuous move's direction.
std::optional<int> focusSteps(const TiXmlElement& focus)
{
    const TiXmlElement* relative = childElement(focus, kSchemaNs, "Relative");
    const TiXmlElement* continuous = childElement(focus, kSchemaNs, "Continuous");
    const char* name = relative ? "Distance" : "Speed";
    const TiXmlElement* move = relative ? relative : continuous;
    // Exactly one of Relative and Continuous may be present. When both are missing, name was set
    // to "Speed" above, but this test returns before it is used.
    if (move == nullptr || (relative && continuous) || childElement(focus, kSchemaNs, "Absolute"))
        return std::nullopt;
    const std::optional<std::string> text = childText(*move, kSchemaNs, name);
    const std::optional<double> amount = text ? readReal(*text) : std::nullopt;
    const double limit = relative ? kMaxFocusSteps : 1;
    // The limit itself is allowed. It is compared before rounding, so a distance of 64.4 is
    // refused although it would round to 64.
    if (!amount || std::fabs(*amount) > limit)
        return std::nullopt;
    // lround rounds halves away from zero: 2.5 gives 3 steps, -2.5 gives -3, and 0.4 gives none.
    if (relative)
        return static_cast<int>(std::lround(*amount));
    // Only the sign of the speed counts: 0.2 and 1 both give one step towards far, and 0 gives no
    // step.
    return *amount > 0 ? 1 : *amount < 0 ? -1 : 0;
}

SoapAnswer move(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    const TiXmlElement* focus = childElement(call.operation, kImagingNs, "Focus");
    // A missing Focus and an unusable one end in the same fault. The test below asks whether there
    // is a number, not whether it is zero, so a move of 0 steps is answered as done.
    const std::optional<int> steps = focus ? focusSteps(*focus) : std::nullopt;
    if (!steps)
        return faultEnvelope(Fault::SettingsInvalid, "a focus move is one Relative Distance or one Continuous Speed "
                                                     "within GetMoveOptions");
    if (!stepFocus(call.camera, *steps))
        return faultEnvelope(Fault::ActionFailed, "the lens refused the move");
    return answerEnvelope("<timg:MoveResponse/>");
}

// Each step ends before Move answers: there is nothing left to stop.
SoapAnswer stop(const OnvifCall& call)
{
    // The token is still checked, so a Stop for a foreign source gets a fault and not an empty
    // success.
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    return answerEnvelope("<timg:StopResponse/>");
}

SoapAnswer status(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    int position = 0;
    if (!call.camera.sensor.getFocusValue(position))
        return faultEnvelope(Fault::ActionFailed, "the lens position cannot be read");
    // The position is the controller's own number, passed on without scaling. The move status is a
    // constant, for the reason given at stop.
    const std::string focus = xmlElement(
        "tt:FocusStatus20", xmlElement("tt:Position", std::to_string(position)) + xmlElement("tt:MoveStatus", "IDLE"));
    return answerEnvelope(xmlElement("timg:GetStatusResponse", xmlElement("timg:Status", focus)));
}

std::string presetToken(const ServedCamera& camera, int32_t scheme)
{
    // With a schemeSum of 4, scheme 1 gives "Scheme_1" and scheme 4 gives "Factory". Listing and
    // switching both go through here, so a listed token is one that setCurrentPreset accepts.
    return scheme == factoryIndex(camera) ? kFactoryPreset : kPresetPrefix + std::to_string(scheme);
}

std::string presetElement(const ServedCamera& camera, int32_t scheme)
{
    // The name is for display only; requests are matched by the token. The factory scheme carries
    // the same type as the others.
    const std::string name = scheme == factoryIndex(camera) ? "Factory settings" : "Scheme " + std::to_string(scheme);
    return "<timg:Preset token=\"" + presetToken(camera, scheme) + "\" type=\"" + kPresetType + "\">" +
           xmlElement("timg:Name", name) + "</timg:Preset>";
}

SoapAnswer presets(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    std::string list;
    // The upper bound is included so that the factory scheme ends the list: a schemeSum of 4 gives
    // five presets. The controller is not asked.
    for (int32_t scheme = 0; scheme <= factoryIndex(call.camera); ++scheme)
        list += presetElement(call.camera, scheme);
    return answerEnvelope(xmlElement("timg:GetPresetsResponse", list));
}

SoapAnswer currentPreset(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    int scheme = -1;
    // The range check keeps the answer within the schemes that presets lists, so a client can find
    // the current token there.
    if (!call.camera.sensor.getParamScheme(scheme) || scheme < 0 || scheme > factoryIndex(call.camera))
        return faultEnvelope(Fault::ActionFailed, "the current scheme cannot be read");
    return answerEnvelope(xmlElement("timg:GetCurrentPresetResponse", presetElement(call.camera, scheme)));
}

SoapAnswer setCurrentPreset(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = sourceProblem(call))
        return *problem;
    const std::string token = childText(call.operation, kImagingNs, "PresetToken").value_or("");
    // Builds the token of each scheme and compares the text, so no number is parsed from the
    // request: "Scheme_01" matches nothing, nor does a number past the last scheme.
    for (int32_t scheme = 0; scheme <= factoryIndex(call.camera); ++scheme) {
        if (token != presetToken(call.camera, scheme))
            continue;
        if (!call.camera.sensor.setParamScheme(scheme))
            return faultEnvelope(Fault::ActionFailed, "the camera refused the scheme switch");
        return answerEnvelope("<timg:SetCurrentPresetResponse/>");
    }
    return faultEnvelope(Fault::NoImagingPreset, "there is no imaging preset \"" + token + "\"");
}

// The last value is given only for the three operations that act on the camera:
// SetImagingSettings, Move and SetCurrentPreset. The other rows leave it at its default.
const std::vector<OperationRow> kOperations = {
    {"GetServiceCapabilities", serviceCapabilities, false},
    {"GetImagingSettings", imagingSettings, false},
    {"SetImagingSettings", setImagingSettings, false, true},
    {"GetOptions", options, false},
    {"GetMoveOptions", moveOptions, false},
    {"Move", move, false, true},
    {"Stop", stop, false},
    {"GetStatus", status, false},
    {"GetPresets", presets, false},
    {"GetCurrentPreset", currentPreset, false},
    {"SetCurrentPreset", setCurrentPreset, false, true},
};

} // namespace

// The table has static storage, so the reference stays good while the program runs.
const std::vector<OperationRow>& imagingOperations() { return kOperations; }

} // namespace onvif
