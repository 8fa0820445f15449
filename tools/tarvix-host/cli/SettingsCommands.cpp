// The list command: the settings document's settings with their ranges, menus and values.
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "Json.h"
#include "KeyNames.h"
#include "Output.h"
#include "Parsers.h"
#include "Session.h"
#include "SettingDependencies.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"

namespace {

// Carries out the list command. The keys are resolved while the command is checked; when it runs,
// each channel's own settings document is filtered by them and shown as a text table or as one
// JSON object. Ranges, menus and factory values come from the document, while the present value
// and the reason a setting is inactive are read from the channel's controller at that moment. Both
// forms go through the same small helpers, so a change to one of these reaches both.
constexpr char kNoNumber[] = "-";
constexpr size_t kLineRoom = 256;

std::string numberText(const std::optional<int32_t>& number)
{
    return number ? std::to_string(*number) : kNoNumber;
}

std::optional<int32_t> currentValue(Channel& ch, u32 key)
{
    // A failed read gives no number instead of 0, so the table shows "-" and JSON shows null, and
    // neither can be taken for a real value of 0.
    int value = 0;
    if (!ch.sensor().getParameter(static_cast<int>(key), value))
        return std::nullopt;
    return value;
}

// Why the setting is unused on this channel now (its master's value), or none.
std::optional<std::string> inactive(Channel& ch, u32 key)
{
    // The lookup reads the master from the same channel, so one setting can be inactive on one
    // channel and in use on the other.
    return inactiveReason(key, [&ch](u32 master) { return currentValue(ch, master); });
}

// The label, and after it why the setting is unused now: "Fixed gain  (inactive: used when ...)".
std::string labelText(Channel& ch, const Setting& setting)
{
    const std::optional<std::string> reason = inactive(ch, setting.key);
    return reason ? setting.label + "  (inactive: " + *reason + ")" : setting.label;
}

std::vector<Setting> chosen(const SettingsDocument& document, const std::vector<u32>& keys)
{
    std::vector<Setting> settings;
    // The loop runs over the document and not over the keys. Output therefore keeps the document's
    // order, a key given twice is listed once, and a key the document does not have is left out
    // without a message. No keys at all selects the whole document.
    for (const Setting& setting : document.settings()) {
        if (keys.empty() || std::find(keys.begin(), keys.end(), setting.key) != keys.end())
            settings.push_back(setting);
    }
    return settings;
}

// Today's name, with the readable alias beside it: "deflg_switch (defog)".
std::string shownName(u32 key)
{
    const std::string alias = keyAlias(key);
    return alias.empty() ? keyName(key) : keyName(key) + " (" + alias + ")";
}

// "1/25 s" where the document gives the items a unit.
std::string itemText(const Setting& setting, const MenuItem& item)
{
    const std::string unit = itemUnit(setting);
    return unit.empty() ? item.label : item.label + " " + unit;
}

std::string textTable(Channel& ch, const std::vector<Setting>& settings)
{
    // A first pass finds the longest shown name, because the column width must be known before the
    // first line is formatted.
    size_t width = 0;
    for (const Setting& setting : settings)
        width = std::max(width, shownName(setting.key).size());
    const int nameWidth = static_cast<int>(width);
    std::string table;
    for (const Setting& setting : settings) {
        char line[kLineRoom];
        // The star in the format takes nameWidth, which is why it stands before the name. The
        // strings made for the arguments last until the call is over, so their c_str pointers hold
        // long enough.
        std::snprintf(line, sizeof(line), "%6u  %-*s  %-6s %6s %6s %4s %7s %7s  %s\n", setting.key, nameWidth,
                      shownName(setting.key).c_str(), setting.kind.c_str(), numberText(setting.min).c_str(),
                      numberText(setting.max).c_str(), numberText(setting.step).c_str(),
                      numberText(setting.factory).c_str(), numberText(currentValue(ch, setting.key)).c_str(),
                      labelText(ch, setting).c_str());
        table += line;
        for (const MenuItem& item : setting.items) {
            // The padding of nameWidth + 10 is the id's 6 columns, two blanks, the name and two
            // more blanks, so menu items start under the type column. With a longest name of 12 it
            // is 22. Change it together with the format above.
            std::snprintf(line, sizeof(line), "%*s%6d: %s\n", nameWidth + 10, "", item.index,
                          itemText(setting, item).c_str());
            table += line;
        }
    }
    return table;
}

// An absent number stays in the object as null, so a reader finds the same member in every
// setting.
Json numberJson(const std::optional<int32_t>& number) { return number ? Json(*number) : Json(nullptr); }

Json settingJson(Channel& ch, const Setting& setting)
{
    // Made an array explicitly, since a default Json value is null: a setting without a menu then
    // shows an empty list.
    Json items = Json::array();
    for (const MenuItem& item : setting.items)
        items.push_back({{"index", item.index}, {"label", item.label}});
    Json json = {{"id", setting.key},
            {"name", keyName(setting.key)},
            {"type", setting.kind},
            {"min", numberJson(setting.min)},
            {"max", numberJson(setting.max)},
            {"step", numberJson(setting.step)},
            {"default", numberJson(setting.factory)},
            {"value", numberJson(currentValue(ch, setting.key))},
            {"label", setting.label},
            {"items", items}};
    // Members a setting has only where the tables give them, so earlier readers see no change.
    if (!keyAlias(setting.key).empty())
        json["alias"] = keyAlias(setting.key);
    if (!itemUnit(setting).empty())
        json["unit"] = itemUnit(setting);
    if (const std::optional<std::string> reason = inactive(ch, setting.key))
        json["inactive"] = *reason;
    return json;
}

void listSettings(Channel& ch, const SettingsDocument& document, const std::vector<u32>& keys)
{
    const std::vector<Setting> settings = chosen(document, keys);
    // The JSON form puts the channel's settings into one object, even when there are none, and
    // returns before the text output.
    if (ch.out().form() == ResultForm::json) {
        Json list = Json::array();
        for (const Setting& setting : settings)
            list.push_back(settingJson(ch, setting));
        ch.sayJson("list", {{"settings", list}});
        return;
    }
    // The count is that of the settings selected, so a key missing from the document can give "0
    // settings" and no table after it.
    ch.say("list: " + std::to_string(settings.size()) + (settings.size() == 1 ? " setting" : " settings") +
           " (id, name (alias), type, min, max, step, default, value, label)");
    if (!settings.empty())
        ch.out().block(textTable(ch, settings));
}

} // namespace


Action parseList(const Args& args)
{
    std::vector<u32> keys;
    // An unknown key throws here, while the command is being checked. Without arguments the vector
    // stays empty, which chosen() takes as every setting.
    for (size_t i = 0; i < args.count(); ++i)
        keys.push_back(args.key(i));
    return [keys](Context& context) {
        for (const auto& channel : context.session.channels())
            listSettings(*channel, *context.settings.catalogue().document(channel->sensor()), keys);
        return true;
    };
}
