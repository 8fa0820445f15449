// Commands of the program itself: help and quit.
#include "HelpLayout.h"
#include "Output.h"
#include "Parsers.h"
#include "ShownText.h"

Action parseHelp(const Args& args)
{
    args.atMost(1);
    if (!args.has(0)) {
        return [](Context& context) {
            context.out.block("commands:\n" + commandList(terminalWidth()));
            return true;
        };
    }
    const CommandRow* row = findCommand(args.word(0, "command"));
    if (row == nullptr)
        args.fail("no command " + quoted(args.word(0, "command")));
    return [row](Context& context) {
        context.out.line("help: " + usageOf(*row) + "  " + helpOf(*row));
        return true;
    };
}

Action parseQuit(const Args& args)
{
    args.atMost(0);
    return [](Context& context) {
        context.quit = true;
        return true;
    };
}
