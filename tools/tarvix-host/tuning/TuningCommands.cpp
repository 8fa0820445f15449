// Commands for tuning files and for comparing schemes.
#include <sys/types.h>

#include "CallerDirectory.h"
#include "GuardedFile.h"
#include "KeyNames.h"
#include "Output.h"
#include "ChannelActions.h"
#include "TuningCommands.h"
#include "Session.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "ShownText.h"
#include "TextReader.h"
#include "TuningApply.h"
#include "TuningFile.h"

namespace {

// Far beyond what every scheme of every setting takes as text.
constexpr size_t kMaxTuningBytes = 1 << 20;
constexpr mode_t kExportMode = 0644;

void oneChannel(const Args& args)
{
    if (args.facts().channels > 1)
        args.fail("a tuning file holds one channel's schemes");
}

// The user's file, which may be a link; a FIFO or a device is refused at once.
std::string readTuningText(const Args& args, const std::string& file)
{
    std::string problem;
    const std::optional<std::string> text =
        guarded::readFile(openable(file), kMaxTuningBytes, guarded::Links::Follow, problem);
    if (!text)
        args.fail("cannot read " + quoted(file) + ": " + problem);
    return *text;
}

TunedCamera tunedCamera(Channel& ch, SettingsService& settings)
{
    return TunedCamera{ch.sensor(), settings, ch.cameraId()};
}

// One side of a diff: a scheme of the channel, or schemes of a tuning file (one with FILE:N,
// every one it holds with FILE alone).
struct DiffSide {
    std::string name; // the file as typed; empty for a scheme of the channel
    std::optional<int32_t> scheme;
    std::vector<TunedScheme> schemes; // a file's
};

// The values of one scheme of a side, named for the lines.
struct ComparedScheme {
    std::string label; // "scheme 2", "tun.txt scheme 2"
    std::vector<KeyVal> values;
};

std::string schemeLabel(const DiffSide& side, int32_t index)
{
    const std::string scheme = "scheme " + std::to_string(index);
    return side.name.empty() ? scheme : printable(side.name) + " " + scheme;
}

const TunedScheme* tunedScheme(const DiffSide& side, int32_t index)
{
    for (const TunedScheme& scheme : side.schemes)
        if (scheme.index == index)
            return &scheme;
    return nullptr;
}

// A word that reads as a number is a scheme; "FILE:N" is scheme N of FILE; any other word is a
// tuning file, read whole with import's strict reader before anything runs.
DiffSide readDiffSide(const Args& args, size_t i, int32_t factory)
{
    const std::string& word = args.word(i, "scheme or tuning file");
    if (looksLikeNumber(word))
        return DiffSide{"", args.numberIn(i, "scheme", 0, factory), {}};
    DiffSide side{word, std::nullopt, {}};
    const size_t colon = word.rfind(':');
    int32_t index = 0;
    if (colon != std::string::npos && colon > 0 && parseInt(word.substr(colon + 1), index)) {
        side.name = word.substr(0, colon);
        side.scheme = index;
    }
    side.schemes = readTuning("diff", readTuningText(args, side.name), side.name, args.facts().schemeSum).schemes;
    if (side.scheme && !tunedScheme(side, *side.scheme))
        args.fail(quoted(side.name) + " holds no scheme " + std::to_string(*side.scheme));
    return side;
}

// The schemes compared: a whole file beside another whole file, scheme by scheme (those both
// hold); a whole file beside one scheme, through its scheme of that number.
std::vector<int32_t> comparedIndexes(const Args& args, const DiffSide& a, const DiffSide& b)
{
    if (a.scheme || b.scheme) {
        const int32_t index = a.scheme ? *a.scheme : *b.scheme;
        for (const DiffSide* side : {&a, &b})
            if (!side->scheme && !tunedScheme(*side, index))
                args.fail(quoted(side->name) + " holds no scheme " + std::to_string(index) + "; name one with " +
                          quoted(side->name + ":N"));
        return {index};
    }
    std::vector<int32_t> indexes;
    for (const TunedScheme& scheme : a.schemes)
        if (tunedScheme(b, scheme.index))
            indexes.push_back(scheme.index);
    if (indexes.empty())
        args.fail(quoted(a.name) + " and " + quoted(b.name) + " hold no scheme of the same number; name one of each with FILE:N");
    return indexes;
}

ComparedScheme comparedScheme(Channel& ch, const std::vector<u32>& keys, const DiffSide& side, int32_t index)
{
    const int32_t own = side.scheme.value_or(index);
    if (side.name.empty())
        return ComparedScheme{schemeLabel(side, own), schemeValues(ch.sensor(), keys, own)};
    return ComparedScheme{schemeLabel(side, own), tunedScheme(side, own)->values};
}

std::optional<int32_t> valueOf(const std::vector<KeyVal>& values, u32 key)
{
    for (const KeyVal& pair : values)
        if (pair.key == key)
            return pair.value;
    return std::nullopt;
}

// The settings both hold with different values, in the first one's order; a setting a file does
// not name is one import leaves alone, so it is not a difference.
void sayDiff(Channel& ch, const ComparedScheme& first, const ComparedScheme& second)
{
    std::vector<std::string> differing;
    for (const KeyVal& pair : first.values) {
        const std::optional<int32_t> other = valueOf(second.values, pair.key);
        if (other && *other != pair.value)
            differing.push_back(keyName(pair.key) + ": " + std::to_string(pair.value) + " in " + first.label + ", " +
                                std::to_string(*other) + " in " + second.label);
    }
    const bool one = differing.size() == 1;
    ch.say("diff: " + std::to_string(differing.size()) + (one ? " setting differs" : " settings differ") +
           " between " + first.label + " and " + second.label);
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
        const TuningFile tuning = savedTuning(ch.sensor(), ch.cameraId(), schemeSum);
        // A new file renamed over the target: a link there is replaced, never written through.
        std::string problem;
        if (!guarded::replaceFile(openable(file), tuningText(tuning), kExportMode, problem)) {
            ch.say("export: failed (cannot write " + quoted(file) + ": " + problem + ")");
            return false;
        }
        ch.say("export: " + printable(file) + ", the mode and " + std::to_string(schemeSum) + " saved schemes");
        return true;
    });
}

Action parseImport(const Args& args)
{
    args.atMost(1);
    oneChannel(args);
    const std::string file = args.word(0, "the tuning file");
    const TuningFile tuning = readTuning("import", readTuningText(args, file), file, args.facts().schemeSum);
    for (const TunedScheme& scheme : tuning.schemes) {
        for (size_t i = 0; i < scheme.values.size(); ++i)
            args.willSet({scheme.values[i]}, "import: " + printable(file) + " line " + std::to_string(scheme.lines[i]));
    }
    const bool force = args.facts().force;
    return [tuning, file, force](Context& context) {
        Channel& ch = *context.session.channels().front();
        if (tuning.unchecked)
            writeError("tarvix-host: import: " + quoted(file) +
                       " has no format line and no end marker (an export of an earlier version): "
                       "it cannot be checked for being cut short\n");
        if (!applyTuning(tunedCamera(ch, context.settings), tuning, force, [&ch](const std::string& text) { ch.say(text); }))
            return false;
        const size_t count = tuning.schemes.size();
        ch.say("import: " + std::to_string(count) + (count == 1 ? " scheme" : " schemes") + " applied and saved");
        return true;
    };
}

Action parseDiff(const Args& args)
{
    args.atMost(2);
    const int32_t factory = static_cast<int32_t>(std::min<u32>(args.facts().schemeSum, INT32_MAX));
    const DiffSide a = readDiffSide(args, 0, factory);
    const DiffSide b = readDiffSide(args, 1, factory);
    const std::vector<int32_t> indexes = comparedIndexes(args, a, b);
    if (!a.name.empty() || !b.name.empty())
        oneChannel(args);
    return [a, b, indexes](Context& context) {
        for (const auto& channel : context.session.channels()) {
            const std::vector<u32> keys = settingKeys(*context.settings.catalogue().document(channel->sensor()));
            for (int32_t index : indexes)
                sayDiff(*channel, comparedScheme(*channel, keys, a, index), comparedScheme(*channel, keys, b, index));
        }
        return true;
    };
}

namespace {

const std::vector<CommandRow> kCommands = {
    {"export", "FILE", "", "writes the parameter mode and every saved user scheme into a tuning file", parseExport},
    {"import", "FILE", "", "checks a tuning file whole, then applies and saves every scheme in it", parseImport,
     kSaves},
    {"diff", "A B", "",
     "lists the settings whose values differ between A and B, each a scheme number, a tuning FILE (scheme by "
     "scheme) or FILE:N (its scheme N)",
     parseDiff},
};

} // namespace

const std::vector<CommandRow>& tuningCommandRows() { return kCommands; }
