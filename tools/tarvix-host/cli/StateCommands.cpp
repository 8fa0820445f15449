// Commands for the controller's own state: what it runs, what it offers, its camera version.
#include "Parsers.h"
#include "ShownText.h"
#include "Session.h"

namespace {

// Shows the controller's state and switches what it offers. Both parsers check their words first
// and return an action for each channel; yesNo puts the info line's flags into words. The info
// action asks the controller for its values one by one and joins them into a single line, while
// the offer action sets one of two flags and repeats the request as its output.
std::string yesNo(bool value) { return value ? "yes" : "no"; }

} // namespace

Action parseInfo(const Args& args)
{
    args.atMost(0);
    return onEachChannel([](Channel& ch) {
        ISensorController& sensor = ch.sensor();
        // Both flags start as false, so "no" is shown if the controller leaves them unwritten.
        bool wdr = false;
        bool beaway = false;
        sensor.getShowWDRFalg(wdr);
        sensor.getShowBeawayFalg(beaway);
        std::string version;
        // A version that cannot be read is shown as such and does not make the command fail; the
        // rest of the line is still useful.
        if (!sensor.getCameraVerInf(version))
            version = "(unread)";
        ch.say("info: module " + std::to_string(sensor.getSensorType()) + ", running " +
               yesNo(sensor.getSensorStatus()) + ", wdr offered " + yesNo(wdr) + ", beaway offered " +
               yesNo(beaway) + ", version " + version);
        return true;
    });
}

Action parseOffer(const Args& args)
{
    // subcommand() has already refused words the row does not list, so whatever is not wdr is
    // handled as beaway from here on. In "offer wdr on" the subcommand is argument 0 and the state
    // argument 1, hence at most two.
    const bool wdr = args.subcommand() == "wdr";
    args.atMost(2);
    const std::string& state = args.word(1, "on or off");
    if (state != "on" && state != "off")
        args.fail(quoted(state) + " is neither on nor off");
    const bool offered = state == "on";
    return onEachChannel([wdr, offered](Channel& ch) {
        if (wdr)
            ch.sensor().setShowWDRFalg(offered);
        else
            ch.sensor().setShowBeawayFalg(offered);
        ch.say(std::string("offer: ") + (wdr ? "wdr " : "beaway ") + (offered ? "on" : "off"));
        return true;
    });
}
