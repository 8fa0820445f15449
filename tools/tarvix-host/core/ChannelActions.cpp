// Actions that run a controller operation on each of the run's channels.
#include "ChannelActions.h"

#include "Session.h"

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
