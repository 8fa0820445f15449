// Writing and reading tuning files.
#include "TuningFile.h"

#include <sstream>

#include "BadInput.h"
#include "KeyNames.h"
#include "TextReader.h"
#include "ShownText.h"

namespace {

// Both are comments, so that a reader of the first format still takes a file of this one.
constexpr char kFormatPrefix[] = "# tarvix-host tuning file, format ";
// Compared as text, not as a number: a first line that has the prefix but any other ending is
// refused, so changing this value turns away files already written as format 2.
constexpr char kFormat[] = "2";
constexpr char kDescription[] = "# the parameter mode and every user scheme, as \"name = value  # key\" lines under "
                                "\"[scheme N]\"\n";
constexpr char kEndMarker[] = "# end of the tuning file";
constexpr char kModeName[] = "mode";
// The trailing blank belongs to the match: "[scheme0]" is not taken as a section and goes on to
// the "name = value" checks.
constexpr char kSectionOpen[] = "[scheme ";
constexpr char kSectionClose = ']';
constexpr char kComment = '#';
constexpr char kAssign = '=';
// std::getline leaves the "\r" of a CRLF line end in place, so it counts as a blank here.
constexpr char kBlanks[] = " \t\r";
constexpr int32_t kManualMode = 0;
constexpr int32_t kAutomaticMode = 1;

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Good for one read: the line number and the result build up in members as lines go by, and the
// latest "[scheme N]" is the one that settings join.
class TuningReader {
public:
    TuningReader(const std::string& command, const std::string& file, u32 schemeSum)
        : m_strCommand(command), m_strFile(file), m_nSchemeSum(schemeSum)
    {
    }

    TuningFile read(const std::string& text)
    {
        std::istringstream stream(text);
        bool ended = false;
        for (std::string line; std::getline(stream, line);) {
            ++m_nLine;
            if (m_nLine == 1)
                format(line);
            if (ended && !trimmed(line).empty())
                fail("text after \"" + std::string(kEndMarker) + "\"");
            ended = trimmed(line) == kEndMarker;
            // Cuts at the first "#", or keeps the whole line when there is none, as find then
            // gives npos. "brightness = 60  # 34" becomes "brightness = 60", so the key number is
            // never read back; the format line and end marker come out empty and are skipped.
            const std::string content = trimmed(line.substr(0, line.find(kComment)));
            if (!content.empty())
                take(content);
        }
        if (!m_tuning.unchecked && !ended)
            fail("the file ends without \"" + std::string(kEndMarker) + "\": it was cut short");
        return m_tuning;
    }

private:
    // The first line tells the format: the current one, or none (the first format).
    void format(const std::string& line)
    {
        const std::string first = trimmed(line);
        // A first line without the prefix is not an error and still goes on to take(), since a
        // first-format file may open with real content.
        if (first.rfind(kFormatPrefix, 0) != 0) {
            m_tuning.unchecked = true;
            return;
        }
        if (first != std::string(kFormatPrefix) + kFormat)
            fail(quoted(first) + " is a format this program does not read (it reads format " + kFormat + ")");
    }

    void take(const std::string& content)
    {
        if (content.rfind(kSectionOpen, 0) == 0) {
            section(content);
            return;
        }
        const size_t assign = content.find(kAssign);
        if (assign == std::string::npos)
            fail(quoted(content) + " is neither \"[scheme N]\" nor \"name = value\"");
        const std::string name = trimmed(content.substr(0, assign));
        const std::string valueText = trimmed(content.substr(assign + 1));
        int32_t value = 0;
        if (!parseInt(valueText, value))
            fail(quoted(valueText) + " is not a number");
        // Tested before the key lookup and the scheme check, so the mode needs no section above
        // it.
        if (name == kModeName) {
            if (value != kManualMode && value != kAutomaticMode)
                fail("the mode is 0 or 1, not " + valueText);
            m_tuning.mode = value;
            return;
        }
        const KeyRow* key = findKey(name);
        if (key == nullptr)
            fail(noKeyText(name));
        if (m_tuning.schemes.empty())
            fail(quoted(name) + " comes before any \"[scheme N]\"");
        // Both lists grow together: parseImport pairs values[i] with lines[i] to name the line of
        // a value.
        m_tuning.schemes.back().values.push_back(KeyVal{key->key, value});
        m_tuning.schemes.back().lines.push_back(m_nLine);
    }

    void section(const std::string& content)
    {
        // sizeof counts the closing NUL, so it is 9 for 8 characters: "[scheme 12]" has 11, giving
        // substr(8, 2), "12". Content arrives trimmed, so something follows the prefix's blank and
        // the subtraction cannot wrap.
        const std::string number = content.substr(sizeof(kSectionOpen) - 1, content.size() - sizeof(kSectionOpen));
        int32_t index = 0;
        if (content.back() != kSectionClose || !parseInt(number, index) || index < 0 ||
            static_cast<u32>(index) >= m_nSchemeSum)
            fail(quoted(content) + " is not a user scheme \"[scheme N]\", N from 0 to " +
                 std::to_string(m_nSchemeSum - 1));
        for (const TunedScheme& scheme : m_tuning.schemes) {
            if (scheme.index == index)
                fail("scheme " + number + " comes twice");
        }
        m_tuning.schemes.push_back({index, {}, {}});
    }

    // Callers count on this not returning: take() uses the key pointer right after its null check.
    [[noreturn]] void fail(const std::string& what) const
    {
        throw BadInput{m_strCommand + ": " + printable(m_strFile) + " line " + std::to_string(m_nLine) + ": " + what,
                       "a tuning file as export writes it"};
    }

    // References, so both strings must outlive the reader; readTuning uses it within a single
    // expression.
    const std::string& m_strCommand;
    const std::string& m_strFile;
    u32 m_nSchemeSum;
    size_t m_nLine = 0;
    TuningFile m_tuning;
};

} // namespace

std::string tuningText(const TuningFile& tuning)
{
    std::string text = std::string(kFormatPrefix) + kFormat + "\n" + kDescription;
    if (tuning.mode)
        text += std::string(kModeName) + " = " + std::to_string(*tuning.mode) + "\n";
    for (const TunedScheme& scheme : tuning.schemes) {
        text += "\n" + std::string(kSectionOpen) + std::to_string(scheme.index) + kSectionClose + "\n";
        // The name is what the reader looks up again; the number after "#" is for people.
        for (const KeyVal& value : scheme.values)
            text += keyName(value.key) + " = " + std::to_string(value.value) + "  # " + std::to_string(value.key) +
                    "\n";
    }
    return text + "\n" + kEndMarker + "\n";
}

TuningFile readTuning(const std::string& command, const std::string& text, const std::string& file, u32 schemeSum)
{
    return TuningReader(command, file, schemeSum).read(text);
}
