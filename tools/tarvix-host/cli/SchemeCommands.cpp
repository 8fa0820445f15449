// Commands for schemes: choice, parameter mode, save, restore and reset, and their files.
#include <filesystem>
#include <limits>
#include <map>

#include "Output.h"
#include "Parsers.h"
#include "Session.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"

namespace {

// Turns the scheme commands' words into actions. Each parser checks its arguments at once and
// returns a closure that works on the controllers later, so whatever the closure needs is copied
// into it. Most hand a per-channel function to onEachChannel; the factory reset wraps such an
// action to add a step of its own, and the file list needs only the context. The two show
// functions serve both as the command without an argument and as the readback after a successful
// set.
constexpr int32_t kManualMode = 0;
constexpr int32_t kAutomaticMode = 1;

bool showScheme(Channel& ch)
{
    // The getter's result is not looked at: -1 is what gets printed if the controller leaves the
    // variable unwritten, and the command still counts as succeeded.
    int scheme = -1;
    ch.sensor().getParamScheme(scheme);
    ch.say("scheme: " + std::to_string(scheme));
    return true;
}

bool showMode(Channel& ch)
{
    int mode = -1;
    ch.sensor().getParamMode(mode);
    ch.say("mode: " + std::to_string(mode));
    return true;
}

// The directory of the scheme and version files, under the device root.
std::filesystem::path schemeDirectory()
{
    return std::filesystem::path(sensorDevicePath(kVersionFile)).parent_path();
}

} // namespace

Action parseScheme(const Args& args)
{
    args.atMost(1);
    if (!args.has(0))
        return onEachChannel(showScheme);
    // The factory set's index is allowed too: with a schemeSum of 4, 0 to 3 are user schemes and 4
    // is the factory set. The cap keeps the cast to int32_t from turning negative.
    const u32 factory = std::min<u32>(args.facts().schemeSum, std::numeric_limits<int32_t>::max());
    const int32_t scheme = args.numberIn(0, "scheme", 0, static_cast<int32_t>(factory));
    return onEachChannel([scheme](Channel& ch) {
        if (!ch.sensor().setParamScheme(scheme))
            return ch.ok("scheme", false);
        // Reads the scheme back, so the line shows what the controller reports and not the number
        // that was asked for.
        return showScheme(ch);
    });
}

Action parseMode(const Args& args)
{
    args.atMost(1);
    if (!args.has(0))
        return onEachChannel(showMode);
    const int32_t mode = args.numberIn(0, "mode", kManualMode, kAutomaticMode);
    return onEachChannel([mode](Channel& ch) {
        if (!ch.sensor().setParamMode(mode))
            return ch.ok("mode", false);
        return showMode(ch);
    });
}

Action parseFlush(const Args& args)
{
    args.atMost(0);
    return onEachChannel([](Channel& ch) { return ch.code("flush", ch.sensor().flush()); });
}

Action parseRestore(const Args& args)
{
    args.atMost(1);
    const u32 key = args.key(0);
    return onEachChannel(
        [key](Channel& ch) { return ch.code("restore", ch.sensor().restore(static_cast<int>(key))); });
}

Action parseRestoreAe(const Args& args)
{
    args.atMost(0);
    return onEachChannel([](Channel& ch) { return ch.ok("restore-ae", ch.sensor().restoreAeMode()); });
}

Action parseResetLast(const Args& args)
{
    args.atMost(0);
    return onEachChannel([](Channel& ch) { return ch.ok("reset-last", ch.sensor().resetToLastParameters()); });
}

Action parseFactoryReset(const Args& args)
{
    args.atMost(0);
    const Action reset = onEachChannel([](Channel& ch) { return ch.ok("factory-reset", ch.sensor().resetParameters()); });
    return [reset](Context& context) {
        // The result is kept aside because the catalogue has to be told after the reset, and it is
        // told even when the reset returned false.
        const bool succeeded = reset(context);
        // The controllers read their style again as they restart.
        context.settings.catalogue().styleReloaded();
        return succeeded;
    };
}

Action parseFiles(const Args& args)
{
    args.atMost(0);
    return [](Context& context) {
        std::map<std::string, uintmax_t> sizes; // sorted by name
        std::error_code ec;
        // With an error code, a directory that cannot be opened gives an empty range instead of an
        // exception, and the output is then "(none)".
        for (const auto& entry : std::filesystem::directory_iterator(schemeDirectory(), ec)) {
            if (entry.is_regular_file(ec))
                sizes[entry.path().filename().string()] = entry.file_size(ec);
        }
        std::string list;
        // The separator depends on the list so far: files a of 10 bytes and b of 20 give "a 10, b
        // 20".
        for (const auto& [name, size] : sizes)
            list += (list.empty() ? "" : ", ") + name + " " + std::to_string(size);
        context.out.line("files: " + (list.empty() ? std::string("(none)") : list));
        return true;
    };
}
