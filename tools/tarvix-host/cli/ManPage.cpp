// tarvix-host(1) in the man macros: the usage's paragraphs and lists, then every command row.
#include "ManPage.h"

#include <sstream>

#include "Commands.h"
#include "Usage.h"

namespace {

// What the man page says beyond --help: the environment, the files and the exit status.
const UsageItem kEnvironment[] = {
    {"TARVIX_HOST_HOME", "the directory of the default device root and the prompt's history (default: $HOME/.tarvix-host)"},
};
const UsageItem kFiles[] = {
    {"$TARVIX_HOST_HOME/device", "the default device root, made on first use as a copy of the reference device tree"},
    {"$TARVIX_HOST_HOME/history", "the prompt's history"},
    {"/usr/share/tarvix/device", "the reference device tree (share/tarvix/device of the prefix)"},
};
const UsageItem kExitStatus[] = {
    {"0", "every command ran and the library reported no failure"},
    {"1", "the library (or the file system) reported a failure"},
    {"2", "bad input: nothing ran and the device tree is untouched"},
};

// Text as roff reads it: backslashes and hyphens escaped, no line taken for a request.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\''))
        out.insert(0, "\\&");
    return out;
}

// An option's names bold, its value italic.
std::string optionTerm(const std::string& text)
{
    std::istringstream words(text);
    std::string out;
    for (std::string word; words >> word;)
        out += (out.empty() ? "" : " ") + std::string(word.front() == '-' ? "\\fB" : "\\fI") + escaped(word) + "\\fR";
    return out;
}

std::string boldTerm(const std::string& text) { return "\\fB" + escaped(text) + "\\fR"; }

std::string tagged(const std::string& head, const std::string& text) { return ".TP\n" + head + "\n" + escaped(text) + "\n"; }

template <typename Items>
std::string section(const char* title, const Items& items, std::string (*term)(const std::string&))
{
    std::string out = std::string(".SH ") + title + "\n";
    for (const UsageItem& item : items)
        out += tagged(term(item.term), item.text);
    return out;
}

std::string commands()
{
    std::string out = ".SH COMMANDS\n";
    for (const CommandRow& row : commandRows()) {
        const std::string head = "\\fB" + escaped(row.name) + "\\fR" +
                                 (*row.arguments ? " " + escaped(row.arguments) : std::string());
        out += tagged(head, helpOf(row));
    }
    return out;
}

} // namespace

std::string manPage(const std::string& version)
{
    const Usage& text = usage();
    std::string page = std::string(".TH TARVIX\\-HOST 1 \"\" \"") + kProgramName + " " + version +
                       "\" \"User Commands\"\n.SH NAME\n" + escaped(kProgramName) + " \\- " + escaped(text.summary) +
                       "\n.SH SYNOPSIS\n";
    for (const char* synopsis : text.synopsis)
        page += ".br\n\\fB" + escaped(kProgramName) + "\\fR " + escaped(synopsis) + "\n";
    page += ".SH DESCRIPTION\n" + escaped(text.description) + "\n.PP\n" + escaped(text.waysHeading) + "\n";
    for (const UsageItem& item : text.ways)
        page += tagged(escaped(item.term), item.text);
    page += ".PP\n" + escaped(text.checking) + "\n";
    page += section("OPTIONS", text.options, optionTerm) + commands() + section("ENVIRONMENT", kEnvironment, boldTerm) +
            section("FILES", kFiles, boldTerm) + section("EXIT STATUS", kExitStatus, boldTerm);
    return page;
}
