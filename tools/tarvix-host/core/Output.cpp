// Result lines on the program's standard output, and the one-line bad-input report.
#include "Output.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstring>

#include "BadInput.h"
#include "Json.h"

namespace {

// Sends results and errors either to the process's own descriptors or to the sink of the diversion
// set on the calling thread. Each write looks at the thread's diversion first, and the diversion's
// result form overrides the one the Output was made with. Result texts pass through line, block or
// raw into writeAll, while errors pass through reportError into writeError.
constexpr char kProgram[] = "tarvix-host: ";
constexpr char kProgramName[] = "tarvix-host";
constexpr char kLinePlace[] = "line ";
constexpr char kLabelEnd[] = ": ";

bool g_errorsAsJson = false;

// The command a message names: "set: ..." or "line 3: set: ..."; a lead of more than one word
// is no command's name.
std::string commandOf(const std::string& text)
{
    size_t from = 0;
    if (text.rfind(kLinePlace, 0) == 0 && text.find(kLabelEnd) != std::string::npos)
        from = text.find(kLabelEnd) + std::strlen(kLabelEnd);
    const size_t end = text.find(kLabelEnd, from);
    const std::string label = end == std::string::npos ? "" : text.substr(from, end - from);
    return !label.empty() && label.find(' ') == std::string::npos ? label : kProgramName;
}

thread_local DivertedOutput* t_pDiverted = nullptr;

} // namespace

DivertedOutput::DivertedOutput(OutputSink& to) : sink(to) { t_pDiverted = this; }

// Clears the pointer rather than restoring an earlier one, so a thread holds one diversion at a
// time, and it must end on the thread that made it.
DivertedOutput::~DivertedOutput() { t_pDiverted = nullptr; }

// Until this is called the form is names, so errors found while options are being read go out as
// plain text.
void DivertedOutput::shape(ResultForm resultForm, bool traced)
{
    form = resultForm;
    trace = traced;
}

const DivertedOutput* divertedOutput() { return t_pDiverted; }

void writeError(const std::string& text)
{
    if (t_pDiverted != nullptr)
        t_pDiverted->sink.errors(text);
    else
        writeFully(STDERR_FILENO, text);
}

ResultForm Output::form() const { return t_pDiverted != nullptr ? t_pDiverted->form : m_eForm; }

void reportErrorsAsJson(bool json) { g_errorsAsJson = json; }

void reportError(const std::string& text)
{
    // An attached call's errors take the call's own form.
    const bool json = t_pDiverted != nullptr ? t_pDiverted->form == ResultForm::json : g_errorsAsJson;
    writeError(json ? jsonText({{"command", commandOf(text)}, {"error", text}}) + "\n" : kProgram + text + "\n");
}

void writeFully(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // Any failure other than an interrupted call drops the remaining bytes without a report to
        // the caller.
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void Output::line(const std::string& text) { raw(form() == ResultForm::json ? jsonText(resultLineJson(text)) : text); }

void Output::raw(const std::string& text) { writeAll(text + "\n"); }

void Output::block(const std::string& text)
{
    // In JSON the text's own line ends are kept inside the string, so a block of many lines is
    // still one object.
    if (form() == ResultForm::json)
        raw(jsonText({{"text", text}}));
    else if (!text.empty() && text.back() == '\n')
        writeAll(text);
    else
        writeAll(text + "\n");
}

void Output::writeAll(const std::string& bytes)
{
    if (t_pDiverted != nullptr) {
        t_pDiverted->sink.results(bytes);
        return;
    }
    // Held over the whole write, so lines from threads sharing this Output do not mix even when a
    // write is split. Diverted output takes no lock here.
    std::lock_guard<std::mutex> lock(m_mutex);
    writeFully(m_nFd, bytes);
}

void reportBadInput(const BadInput& bad, const std::string& where)
{
    // The place is joined on directly, so it must bring its own ": ". With "set: " in front, the
    // JSON report names "set" as the command.
    reportError(where + bad.what + "; expected " + bad.expected);
}
