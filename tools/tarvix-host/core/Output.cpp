// Result lines on the program's standard output, and the one-line bad-input report.
#include "Output.h"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "BadInput.h"
#include "Json.h"

namespace {

constexpr char kProgram[] = "tarvix-host: ";

} // namespace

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

void Output::line(const std::string& text) { raw(m_eForm == ResultForm::json ? jsonText(resultLineJson(text)) : text); }

void Output::raw(const std::string& text) { writeAll(text + "\n"); }

void Output::block(const std::string& text)
{
    if (m_eForm == ResultForm::json)
        raw(jsonText({{"text", text}}));
    else if (!text.empty() && text.back() == '\n')
        writeAll(text);
    else
        writeAll(text + "\n");
}

void Output::writeAll(const std::string& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    writeFully(m_nFd, bytes);
}

void reportBadInput(const BadInput& bad, const std::string& where)
{
    writeFully(STDERR_FILENO, kProgram + where + bad.what + "; expected " + bad.expected + "\n");
}
