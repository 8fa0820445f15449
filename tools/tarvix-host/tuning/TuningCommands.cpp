// Commands for tuning files and for comparing schemes.
#include <fstream>
#include <sstream>

#include "CallerDirectory.h"
#include "KeyNames.h"
#include "Output.h"
#include "ChannelActions.h"
#include "TuningCommands.h"
#include "Session.h"
#include "SchemeFiles.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "ShownText.h"
#include "TuningFile.h"

namespace {

constexpr int32_t kManualMode = 0;
// Far beyond what every scheme of every setting takes as text.
constexpr std::streamsize kMaxTuningBytes = 1 << 20;
constexpr int kNoRecord = -1;

// The keys of the settings the document holds, in its order.
std::vector<u32> settingKeys(const SettingsDocument& document)
{
    std::vector<u32> keys;
    for (const Setting& setting : document.settings())
        keys.push_back(setting.key);
    return keys;
}

std::vector<KeyVal> schemeValues(Channel& ch, const std::vector<u32>& keys, int32_t scheme)
{
    std::vector<KeyVal> values;
    for (u32 key : keys) {
        u32 value = 0;
        if (ch.sensor().getKeyValFromCache(static_cast<u32>(scheme), key, value) != kNoRecord)
            values.push_back(KeyVal{key, static_cast<int32_t>(value)});
    }
    return values;
}

void oneChannel(const Args& args)
{
    if (args.facts().channels > 1)
        args.fail("a tuning file holds one channel's schemes");
}

std::string readTuningText(const Args& args, const std::string& file)
{
    std::ifstream stream(openable(file), std::ios::binary);
    if (!stream.is_open())
        args.fail("cannot read " + quoted(file));
    std::string text(static_cast<size_t>(kMaxTuningBytes) + 1, '\0');
    stream.read(text.data(), kMaxTuningBytes + 1);
    if (stream.bad())
        args.fail("cannot read " + quoted(file));
    if (stream.gcount() > kMaxTuningBytes)
        args.fail(quoted(file) + " is larger than " + std::to_string(kMaxTuningBytes) + " bytes");
    text.resize(static_cast<size_t>(stream.gcount()));
    return text;
}

// Each scheme's values, applied and saved in turn, in manual mode so that the worker does not
// switch in between; afterwards the scheme current before and the file's mode.
bool applyTuning(Channel& ch, SettingsService& settings, const TuningFile& tuning, bool force)
{
    int current = 0;
    int mode = kManualMode;
    ch.sensor().getParamScheme(current);
    ch.sensor().getParamMode(mode);
    ch.sensor().setParamMode(kManualMode);
    bool succeeded = true;
    for (const TunedScheme& scheme : tuning.schemes) {
        const std::string label = "import scheme " + std::to_string(scheme.index);
        if (!ch.sensor().setParamScheme(scheme.index))
            return ch.ok(label, false);
        if (!scheme.values.empty())
            succeeded = sayApplied(ch, label, settings.apply(ch.sensor(), scheme.values, force)) && succeeded;
        succeeded = ch.code(label + " flush", ch.sensor().flush()) && succeeded;
    }
    ch.sensor().setParamScheme(current);
    ch.sensor().setParamMode(tuning.mode.value_or(mode));
    return succeeded;
}

void sayDiff(Channel& ch, const std::vector<u32>& keys, int32_t a, int32_t b)
{
    const std::vector<KeyVal> first = schemeValues(ch, keys, a);
    const std::vector<KeyVal> second = schemeValues(ch, keys, b);
    std::vector<std::string> differing;
    for (size_t i = 0; i < first.size() && i < second.size(); ++i) {
        if (first[i].value != second[i].value)
            differing.push_back(keyName(first[i].key) + ": " + std::to_string(first[i].value) + " in scheme " +
                                std::to_string(a) + ", " + std::to_string(second[i].value) + " in scheme " +
                                std::to_string(b));
    }
    const bool one = differing.size() == 1;
    ch.say("diff: " + std::to_string(differing.size()) + (one ? " setting differs" : " settings differ") +
           " between scheme " + std::to_string(a) + " and scheme " + std::to_string(b));
    for (const std::string& line : differing)
        ch.say(line);
}

} // namespace

Action parseExport(const Args& args)
{
    args.atMost(1);
    oneChannel(args);
    const std::string file = args.word(0, "the file to write");
    const u32 schemeSum = args.facts().schemeSum;
    return onEachChannel([file, schemeSum](Channel& ch) {
        TuningFile tuning;
        int mode = kManualMode;
        ch.sensor().getParamMode(mode);
        tuning.mode = mode;
        for (u32 scheme = 0; scheme < schemeSum; ++scheme) {
            const int32_t index = static_cast<int32_t>(scheme);
            tuning.schemes.push_back({index, savedRecords(ch, index), {}});
        }
        std::ofstream out(openable(file), std::ios::binary | std::ios::trunc);
        out << tuningText(tuning);
        out.close();
        if (out.fail()) {
            ch.say("export: failed (cannot write " + file + ")");
            return false;
        }
        ch.say("export: " + file + ", the mode and " + std::to_string(schemeSum) + " saved schemes");
        return true;
    });
}

Action parseImport(const Args& args)
{
    args.atMost(1);
    oneChannel(args);
    const std::string file = args.word(0, "the tuning file");
    const TuningFile tuning = readTuning(readTuningText(args, file), file, args.facts().schemeSum);
    for (const TunedScheme& scheme : tuning.schemes) {
        for (size_t i = 0; i < scheme.values.size(); ++i)
            args.willSet({scheme.values[i]}, "import: " + printable(file) + " line " + std::to_string(scheme.lines[i]));
    }
    const bool force = args.facts().force;
    return [tuning, force](Context& context) {
        Channel& ch = *context.session.channels().front();
        if (!applyTuning(ch, context.settings, tuning, force))
            return false;
        ch.say("import: ok (" + std::to_string(tuning.schemes.size()) + " schemes)");
        return true;
    };
}

Action parseDiff(const Args& args)
{
    args.atMost(2);
    const int32_t factory = static_cast<int32_t>(std::min<u32>(args.facts().schemeSum, INT32_MAX));
    const int32_t a = args.numberIn(0, "scheme", 0, factory);
    const int32_t b = args.numberIn(1, "scheme", 0, factory);
    return [a, b](Context& context) {
        for (const auto& channel : context.session.channels())
            sayDiff(*channel, settingKeys(*context.settings.catalogue().document(channel->sensor())), a, b);
        return true;
    };
}

namespace {

const std::vector<CommandRow> kCommands = {
    {"export", "FILE", "", "writes the parameter mode and every saved user scheme into a tuning file", parseExport},
    {"import", "FILE", "", "checks a tuning file whole, then applies and saves every scheme in it", parseImport},
    {"diff", "A B", "", "lists the settings whose values differ between schemes A and B", parseDiff},
};

} // namespace

const std::vector<CommandRow>& tuningCommandRows() { return kCommands; }
