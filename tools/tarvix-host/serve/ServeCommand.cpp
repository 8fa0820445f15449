// The serve command's options, checked before anything runs like every command's arguments.
#include "ServeCommand.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>

#include "RequestChecks.h"
#include "SettingsServer.h"

namespace {

constexpr char kPortOption[] = "--port";
constexpr char kAddressOption[] = "--address";
constexpr char kAllowHostOption[] = "--allow-host";
// The longest DNS name.
constexpr size_t kMaxHostName = 253;
constexpr char kLoopback[] = "127.0.0.1";
constexpr int32_t kDefaultPort = 8080;
constexpr int32_t kAnyFreePort = 0;
constexpr int32_t kLastPort = 65535;

// Numeric only, so that a bad address is bad input here and not a failure to listen later.
bool isNumericAddress(const std::string& text)
{
    in6_addr address{}; // room for either family
    return inet_pton(AF_INET, text.c_str(), &address) == 1 || inet_pton(AF_INET6, text.c_str(), &address) == 1;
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
    // Each option is followed by its value.
    for (size_t i = 0; i < args.count(); i += 2) {
        const std::string& option = args.word(i, "option");
        if (option == kPortOption) {
            settings.port = args.numberIn(i + 1, "port", kAnyFreePort, kLastPort);
        } else if (option == kAddressOption) {
            settings.address = args.word(i + 1, "address");
            if (!isNumericAddress(settings.address))
                args.fail("\"" + settings.address + "\" is not a numeric IPv4 or IPv6 address");
        } else if (option == kAllowHostOption) {
            const std::string& name = args.word(i + 1, "host name");
            if (!isHostName(name))
                args.fail("\"" + printable(name) + "\" is not a host name (letters, digits, '-' and '.')");
            settings.allowedHosts.push_back(name);
        } else {
            args.fail("unexpected \"" + option + "\"");
        }
    }
    return [settings](Context& context) { return serveSettingsPage(context, settings); };
}
