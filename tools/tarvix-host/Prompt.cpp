// The prompt, with GNU readline's line editing and history where the build has it.
#include "Prompt.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#include "BadInput.h"

#ifdef TARVIX_HOST_READLINE
#include <readline/history.h>
#include <readline/readline.h>
#endif

namespace {

// Runs the prompt's loop: a line is read, split into words, checked as a whole and then run on the
// controllers. The build picks one of two LineReader classes, with readline or with plain
// std::cin, and both give false at the end of input. The loop ends there or once a command has set
// context.quit.
constexpr char kPrompt[] = "tarvix> ";
constexpr char kBanner[] = "tarvix-host: type help for the commands, quit to end";

#ifdef TARVIX_HOST_READLINE

// readline writes the prompt and the echo to the results, not to the library's console.
class LineReader {
public:
    // The stream gets a duplicate of the descriptor, so closing it later leaves the results
    // descriptor open.
    LineReader(int resultsFd, const std::string& historyFile)
        : m_pOut(::fdopen(::dup(resultsFd), "w")), m_strHistory(historyFile)
    {
        rl_outstream = m_pOut;
        if (!m_strHistory.empty())
            read_history(m_strHistory.c_str());
    }
    ~LineReader()
    {
        if (!m_strHistory.empty())
            write_history(m_strHistory.c_str());
        // Cleared before the fclose, so that readline's global does not point to a closed stream.
        rl_outstream = nullptr;
        if (m_pOut)
            std::fclose(m_pOut);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool next(std::string& line)
    {
        char* text = readline(kPrompt);
        if (text == nullptr)
            return false;
        line = text;
        // readline hands over a malloc'd buffer, which is freed once line holds its copy.
        std::free(text);
        if (!line.empty())
            add_history(line.c_str());
        return true;
    }

private:
    FILE* m_pOut;
    std::string m_strHistory;
};

#else

class LineReader {
public:
    LineReader(int resultsFd, const std::string&) : m_nOutFd(resultsFd) {}

    bool next(std::string& line)
    {
        writeFully(m_nOutFd, kPrompt);
        return static_cast<bool>(std::getline(std::cin, line));
    }

private:
    int m_nOutFd;
};

#endif

} // namespace

void runPrompt(HostRun& run, Context& context, const std::string& historyFile)
{
    run.out().line(kBanner);
    LineReader reader(run.out().fd(), historyFile);
    std::string line;
    while (!context.quit && reader.next(line)) {
        try {
            std::vector<std::string> words = splitLine(line);
            if (words.empty())
                continue;
            const std::vector<Action> actions = checkCommands({{std::move(words), ""}}, run.facts());
            run.checkValues();
            // The result is not looked at: a failed command does not end the prompt.
            HostRun::runActions(actions, context);
        } catch (const BadInput& bad) {
            // Checks gathered for a refused line must not be applied to the next one.
            run.facts().valueChecks.clear();
            reportBadInput(bad);
        }
    }
}
