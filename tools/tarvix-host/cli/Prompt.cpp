// The prompt, with GNU readline's line editing, completion and history where the build has it.
#include "Prompt.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <poll.h>
#include <unistd.h>

#include "BadInput.h"
#include "CommandTurn.h"

#ifdef TARVIX_HOST_READLINE
#include <readline/history.h>
#include <readline/readline.h>

#include <memory>

#include "Completion.h"
#include "Interrupt.h"
#include "Session.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#endif

namespace {

constexpr char kPrompt[] = "tarvix> ";
constexpr char kBanner[] = "tarvix-host: type help for the commands, quit to end";
constexpr char kQuitRemedy[] = "flush saves them, quit again leaves without";
// The prompt takes no options; a prompt started with --force sends every value.
constexpr char kForceRemedy[] = "a prompt started with tarvix-host --force";

#ifdef TARVIX_HOST_READLINE

// The line readline's callback interface handed over last; set when a line is complete.
struct Typed {
    bool done = false;
    std::optional<std::string> line; // nothing at end of input
};
Typed g_typed;

void onLine(char* text)
{
    g_typed.done = true;
    if (text == nullptr) {
        g_typed.line.reset();
        return;
    }
    g_typed.line = text;
    std::free(text);
}

std::vector<std::string> g_candidates;
// The settings document completion reads, taken between lines: inside readline's callback
// nothing may ask the controller or the catalogue, which wait for locks a running command or
// the controller's own thread may hold.
std::shared_ptr<const SettingsDocument> g_document;

char* nextCandidate(const char*, int state)
{
    static size_t next = 0;
    if (state == 0)
        next = 0;
    return next < g_candidates.size() ? ::strdup(g_candidates[next++].c_str()) : nullptr;
}

char** complete(const char* text, int start, int)
{
    // No file names when nothing fits.
    rl_attempted_completion_over = 1;
    Completed completed = completions(rl_line_buffer, static_cast<size_t>(start), text, g_document.get());
    g_candidates = std::move(completed.candidates);
    if (g_candidates.empty() && !completed.hint.empty()) {
        std::fprintf(rl_outstream, "\n%s\n", completed.hint.c_str());
        rl_on_new_line();
    }
    return rl_completion_matches(text, nextCandidate);
}

// readline writes the prompt and the echo to the results, not to the library's console. Ctrl-C
// cancels the line being typed; each line goes into the history file at once, so that no way of
// ending the program loses it.
class LineReader {
    static constexpr const char* kSecretOption = "--onvif-user";

public:
    LineReader(int resultsFd, const std::string& historyFile)
        : m_pOut(::fdopen(::dup(resultsFd), "w")), m_strHistory(historyFile)
    {
        rl_outstream = m_pOut;
        rl_catch_signals = 0;
        rl_attempted_completion_function = complete;
        if (!m_strHistory.empty())
            read_history(m_strHistory.c_str());
    }
    ~LineReader()
    {
        rl_outstream = nullptr;
        if (m_pOut)
            std::fclose(m_pOut);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    bool next(std::string& line)
    {
        g_typed = Typed{};
        m_interrupt.drain();
        rl_callback_handler_install(kPrompt, onLine);
        while (!g_typed.done) {
            struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {m_interrupt.fd(), POLLIN, 0}};
            if (::poll(fds, 2, -1) <= 0)
                continue;
            if (fds[1].revents != 0)
                cancelLine();
            else if (fds[0].revents != 0)
                rl_callback_read_char();
        }
        rl_callback_handler_remove();
        if (!g_typed.line)
            return false;
        line = *g_typed.line;
        if (!line.empty())
            keep(line);
        return true;
    }

private:
    void cancelLine()
    {
        m_interrupt.drain();
        rl_callback_sigcleanup();
        rl_replace_line("", 0);
        rl_crlf();
        rl_on_new_line();
        rl_redisplay();
    }

    void keep(const std::string& line)
    {
        // A password typed at the prompt must not end up in a file in the clear.
        if (line.find(kSecretOption) != std::string::npos)
            return;
        add_history(line.c_str());
        if (!m_strHistory.empty())
            write_history(m_strHistory.c_str());
    }

    FILE* m_pOut;
    std::string m_strHistory;
    InterruptPipe m_interrupt;
};

// Between lines, in the prompt's turn.
void takeDocument(Context& context)
{
    g_document = context.settings.catalogue().document(context.session.channels().front()->sensor());
}

#else

void takeDocument(Context&) {}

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

// A quit with values the scheme files do not hold says which and stays; the quit right after it leaves.
void holdBackQuit(HostRun& run, Context& context, bool& warned)
{
    if (!context.quit) {
        warned = false;
        return;
    }
    if (warned) {
        run.leftUnsaved();
        return;
    }
    const std::vector<std::string> lines = run.unsavedLines(kQuitRemedy);
    for (const std::string& text : lines)
        writeFully(STDERR_FILENO, text + "\n");
    warned = !lines.empty();
    context.quit = !warned;
}

} // namespace

void runPrompt(HostRun& run, Context& context, const std::string& historyFile)
{
    run.out().line(kBanner);
    LineReader reader(run.out().fd(), historyFile);
    std::string line;
    bool warned = false;
    {
        const CommandTurn turn;
        takeDocument(context);
    }
    while (!context.quit && reader.next(line)) {
        // Attached calls wait while a line runs.
        const CommandTurn turn;
        try {
            std::vector<std::string> words = splitLine(line);
            if (words.empty())
                continue;
            const std::vector<Action> actions = checkCommands({{std::move(words), ""}}, run.facts());
            run.checkValues(run.options().force, kForceRemedy);
            HostRun::runActions(actions, context);
            holdBackQuit(run, context, warned);
        } catch (const BadInput& bad) {
            run.facts().valueChecks.clear();
            reportBadInput(bad);
        }
        // What the line changed (a frame rate, a factory reset) shows in the next completion.
        takeDocument(context);
    }
}
