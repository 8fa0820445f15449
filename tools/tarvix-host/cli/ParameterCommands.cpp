// Commands that set and read parameters by key, and the key-command table listing.
#include <cstdio>

#include "KeyNames.h"
#include "TextReader.h"
#include "Output.h"
#include "Parsers.h"
#include "Session.h"
#include "ShownText.h"

namespace {

// A sensor check is three numbers; the second one 2 makes it a read.
constexpr size_t kCheckNumbers = 3;
constexpr int32_t kCheckRead = 2;

bool isListText(const std::string& word) { return !word.empty() && word.front() == '('; }

Action setPairs(const Args& args)
{
    std::string text;
    for (size_t i = 0; i < args.count(); ++i) {
        const std::string& word = args.word(i, "pairs");
        if (!isListText(word))
            args.fail(quoted(word) + " is not a pair (KEY,VALUE)");
        text += word;
    }
    return applyOnEachChannel("set", args.pairs(text), args.facts().force);
}

std::string idListOfKeys(const Args& args)
{
    std::vector<u32> keys;
    for (size_t i = 0; i < args.count(); ++i)
        keys.push_back(args.key(i));
    return writeIdList(keys);
}

} // namespace

Action parseSet(const Args& args)
{
    if (isListText(args.word(0, "pairs (KEY,VALUE) or a key")))
        return setPairs(args);
    args.atMost(2);
    const u32 key = args.key(0);
    const int32_t value = args.number(1, "value");
    args.willSet({KeyVal{key, value}});
    return applyOnEachChannel("set", {KeyVal{key, value}}, args.facts().force);
}

Action parseGet(const Args& args)
{
    std::string ids;
    if (isListText(args.word(0, "an id list or keys"))) {
        args.atMost(1);
        ids = args.word(0, "an id list");
        args.idList(ids);
    } else {
        ids = idListOfKeys(args);
    }
    return onEachChannel([ids](Channel& ch) {
        std::string pairs;
        if (!ch.sensor().getParameters(ids, pairs))
            return ch.ok("get", false);
        ch.values("get", pairs);
        return true;
    });
}

Action parseValue(const Args& args)
{
    args.atMost(1);
    const u32 key = args.key(0);
    return onEachChannel([key](Channel& ch) {
        int value = 0;
        if (!ch.sensor().getParameter(static_cast<int>(key), value))
            return ch.ok("value", false);
        ch.values("value", writePairText({KeyVal{key, value}}));
        return true;
    });
}

Action parseAll(const Args& args)
{
    args.atMost(0);
    return onEachChannel([](Channel& ch) {
        std::string pairs;
        ch.sensor().getAllParameters(pairs);
        ch.values("all", pairs);
        return true;
    });
}

Action parseRange(const Args& args)
{
    args.atMost(1);
    const u32 key = args.key(0);
    return onEachChannel([key](Channel& ch) {
        int defaultValue = 0;
        std::string allowed;
        if (!ch.sensor().getSensorParamRange(static_cast<int>(key), defaultValue, allowed))
            return ch.ok("range", false);
        ch.say("range: default " + std::to_string(defaultValue) + ", allowed " + allowed);
        return true;
    });
}

Action parseStatus(const Args& args)
{
    args.atMost(1);
    const u32 command = args.command(0);
    return onEachChannel([command](Channel& ch) {
        int status = 0;
        if (!ch.sensor().getCmdExecStatus(static_cast<int>(command), status))
            return ch.ok("status", false);
        ch.say("status: " + std::to_string(status));
        return true;
    });
}

Action parseCheck(const Args& args)
{
    args.atMost(1);
    const std::string request = args.word(0, "the request (A,B,C)");
    const std::vector<std::string> items = args.idItems(request);
    if (items.size() != kCheckNumbers)
        args.fail("\"" + request + "\" does not hold three numbers");
    int32_t numbers[kCheckNumbers] = {};
    for (size_t i = 0; i < kCheckNumbers; ++i) {
        if (!parseInt(items[i], numbers[i]))
            args.fail("\"" + items[i] + "\" in \"" + request + "\" is not a number");
    }
    const bool read = numbers[1] == kCheckRead;
    return onEachChannel([request, read](Channel& ch) {
        std::string text = request;
        const int result = ch.sensor().SensorCheck(text);
        if (result != SNS_SUCCESS || !read)
            return ch.code("check", result);
        ch.say("check: answer " + text);
        return true;
    });
}

Action parseKeys(const Args& args)
{
    args.atMost(0);
    return [](Context& context) {
        std::string table = "keys: " + std::to_string(keyRows().size()) + " rows (key, name, command, handler)\n";
        for (const KeyRow& row : keyRows()) {
            char line[160];
            std::snprintf(line, sizeof(line), "%6u  %-30s %6u  %s\n", row.key, row.name.c_str(), row.command,
                          row.handler.c_str());
            table += line;
        }
        context.out.block(table);
        return true;
    };
}
