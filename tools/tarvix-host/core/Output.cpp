// Result lines on the program's standard output, and the one-line bad-input report.
#include "Output.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "BadInput.h"
#include "Json.h"

namespace {

constexpr char kProgram[] = "tarvix-host: ";

thread_local DivertedOutput* t_pDiverted = nullptr;

} // namespace

DivertedOutput::DivertedOutput(OutputSink& to) : sink(to) { t_pDiverted = this; }

DivertedOutput::~DivertedOutput() { t_pDiverted = nullptr; }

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

void writeFully(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<size_t>(n);
    }
}

void Output::line(const std::string& text) { raw(form() == ResultForm::json ? jsonText(resultLineJson(text)) : text); }

void Output::raw(const std::string& text) { writeAll(text + "\n"); }

void Output::block(const std::string& text)
{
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
    std::lock_guard<std::mutex> lock(m_mutex);
    writeFully(m_nFd, bytes);
}

void reportBadInput(const BadInput& bad, const std::string& where)
{
    writeError(kProgram + where + bad.what + "; expected " + bad.expected + "\n");
}
