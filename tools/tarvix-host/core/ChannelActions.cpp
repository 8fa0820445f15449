// Actions that run a controller operation on each of the run's channels.
#include "ChannelActions.h"

#include "Session.h"
#include "SettingsService.h"

Action onEachChannel(ChannelAction action)
{
    return [action](Context& context) {
        bool succeeded = true;
        for (const auto& channel : context.session.channels())
            succeeded = action(*channel) && succeeded;
        return succeeded;
    };
}

ChannelAction setTo(const std::string& label, bool (ISensorController::*operation)(int), int32_t value)
{
    return [label, operation, value](Channel& ch) { return ch.ok(label, (ch.sensor().*operation)(value)); };
}

bool sayApplied(Channel& ch, const std::string& label, const ApplyResult& result)
{
    if (result.result != SNS_SUCCESS)
        return ch.code(label, result.result);
    if (!result.refused.empty()) {
        ch.say(label + ": refused: " + result.refused.front().reason);
        return false;
    }
    return ch.code(label, SNS_SUCCESS);
}

Action applyOnEachChannel(const std::string& label, std::vector<KeyVal> pairs, bool force)
{
    return [label, pairs = std::move(pairs), force](Context& context) {
        bool succeeded = true;
        for (const auto& channel : context.session.channels())
            succeeded = sayApplied(*channel, label, context.settings.apply(channel->sensor(), pairs, force)) &&
                        succeeded;
        return succeeded;
    };
}
