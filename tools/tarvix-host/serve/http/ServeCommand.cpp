// The serve command's options, checked before anything runs like every command's arguments.
#include "ServeCommand.h"

#include <algorithm>
#include <cctype>

#include "CommandTurn.h"
#include "HostCheck.h"
#include "OnvifUsers.h"
#include "Output.h"
#include "RequestChecks.h"
#include "SettingsServer.h"

namespace {

constexpr char kPortOption[] = "--port";
constexpr char kAddressOption[] = "--address";
constexpr char kOnvifUserOption[] = "--onvif-user";
constexpr char kDiscoveryPortOption[] = "--discovery-port";
constexpr char kNoDiscoveryOption[] = "--no-discovery";
constexpr char kRtspPortOption[] = "--rtsp-port";
constexpr char kAllowHostOption[] = "--allow-host";
// The longest DNS name.
constexpr size_t kMaxHostName = 253;
constexpr char kLoopback[] = "127.0.0.1";
constexpr int32_t kDefaultPort = 8080;
constexpr int32_t kAnyFreePort = 0;
constexpr int32_t kLastPort = 65535;

// The password is a secret: it is never printed, not even in a refusal.
onvif::OnvifUser onvifUser(const Args& args, size_t i)
{
    const std::optional<onvif::OnvifUser> user = onvif::parseUser(args.secret(i, "NAME:PASSWORD"));
    if (!user)
        args.fail("--onvif-user takes NAME:PASSWORD: a name of up to 64 characters without blanks or colons, a "
                  "password of up to 128 characters without control characters");
    return *user;
}

bool saveOnvifUser(Context& context, const onvif::OnvifUser& user)
{
    if (!onvif::saveUser(user)) {
        context.out.line("serve: failed, the ONVIF users file " + onvif::usersFilePath() + " cannot be written");
        return false;
    }
    context.out.line("serve: ONVIF user " + user.name + " saved");
    return true;
}

// Letters, digits, '-' and '.': a DNS name, as a browser sends it in Host.
bool isHostName(const std::string& text)
{
    return !text.empty() && text.size() <= kMaxHostName && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '-' || c == '.';
    });
}

} // namespace

Action parseServe(const Args& args)
{
    if (args.facts().channels > 1)
        args.fail("the settings page shows one channel; run it with --channel 1 or --channel 2");
    ServeSettings settings{kLoopback, kDefaultPort, args.facts().schemeSum, {}};
    std::optional<onvif::OnvifUser> user;
    for (size_t i = 0; i < args.count();) {
        const std::string& option = args.word(i, "option");
        // Each option but --no-discovery is followed by its value.
        const size_t taken = option == kNoDiscoveryOption ? 1 : 2;
        if (option == kNoDiscoveryOption) {
            settings.discovery = false;
        } else if (option == kDiscoveryPortOption) {
            settings.discoveryPort = args.numberIn(i + 1, "discovery port", kAnyFreePort, kLastPort);
        } else if (option == kRtspPortOption) {
            settings.rtspPort = args.numberIn(i + 1, "RTSP port", kAnyFreePort, kLastPort);
        } else if (option == kPortOption) {
            settings.port = args.numberIn(i + 1, "port", kAnyFreePort, kLastPort);
        } else if (option == kAddressOption) {
            settings.address = args.word(i + 1, "address");
            // Numeric only, so that a bad address is bad input here and not a failure to listen later.
            if (!isNumericAddress(settings.address))
                args.fail(quoted(settings.address) + " is not a numeric IPv4 or IPv6 address");
        } else if (option == kOnvifUserOption) {
            user = onvifUser(args, i + 1);
        } else if (option == kAllowHostOption) {
            const std::string& name = args.word(i + 1, "host name");
            if (!isHostName(name))
                args.fail("\"" + printable(name) + "\" is not a host name (letters, digits, '-' and '.')");
            settings.allowedHosts.push_back(name);
        } else {
            args.fail("unexpected " + quoted(option));
        }
        i += taken;
    }
    return [settings, user](Context& context) {
        if (user && !saveOnvifUser(context, *user))
            return false;
        // Attached calls run while the page is served.
        const TurnAside aside;
        return serveSettingsPage(context, settings);
    };
}
