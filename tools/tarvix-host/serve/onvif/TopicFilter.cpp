// Topic expressions read into paths of (namespace, name) steps and matched against each topic's
// path. ConcreteSet joins paths with "|", and a path ending in "//." takes its topic and every
// topic below; Concrete is one path; Simple one root topic.
#include "TopicFilter.h"

#include <algorithm>
#include <cctype>
#include <tinyxml.h>

#include "EventHub.h"
#include "OnvifNames.h"
#include "SoapXml.h"

namespace onvif {

namespace {

// Turns a filter element into one flag for each row of eventTopics(). The choice starts with every
// topic, and each expression in turn is parsed under its dialect and can only take topics away, so
// several expressions combine as "and" while the alternatives inside one combine as "or". Prefixes
// are resolved at the expression element during parsing, so matching compares namespaces. The
// first refusal ends the reading and leaves the flags empty, so a caller must look at the problem
// before indexing them.
constexpr char kConcrete[] = "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Concrete";
constexpr char kSimple[] = "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Simple";
constexpr char kSubtree[] = "//.";
constexpr char kXmlBlanks[] = " \t\r\n";
constexpr char kRootTopic[] = "VideoSource";

// The flags are all that sets the dialects apart: one parser serves the three, and syntax a
// dialect lacks stays in the text, where the step count or the name check refuses it.
struct Dialect {
    const char* uri;
    bool alternatives; // paths joined by "|"
    bool subtrees; // "//." after a path
    bool paths; // more than one step
};
const Dialect kDialects[] = {
    {kConcreteSetDialect, true, true, true},
    {kConcrete, false, false, true},
    {kSimple, false, false, false},
};

struct Step {
    std::string ns;
    std::string name;
    bool operator==(const Step& other) const { return ns == other.ns && name == other.name; }
};
using Path = std::vector<Step>;

// With subtree set, path is the beginning a topic's path must have; otherwise it is the whole
// path.
struct Pattern {
    Path path;
    bool subtree;
};

// Keeps empty parts: "a//b" gives "a", "" and "b", and an empty text gives one empty part. Stray
// separators are refused because isNcName takes no empty name.
std::vector<std::string> split(const std::string& text, char mark)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(mark, from)) != std::string::npos; from = at + 1)
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

std::string trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(kXmlBlanks);
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(kXmlBlanks) - first + 1);
}

// An XML NCName of ASCII letters, digits, "_", "-" and ".": as far as topic names go.
bool isNcName(const std::string& name)
{
    // The parameter is unsigned char because std::isalnum is undefined for negative values, which
    // bytes above 127 can be as plain char.
    const auto nameChar = [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-' || c == '.'; };
    return !name.empty() && (std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_') &&
           std::all_of(name.begin(), name.end(), nameChar);
}

std::optional<Step> stepOf(const TiXmlElement& at, const std::string& qname)
{
    const size_t colon = qname.find(':');
    const std::string prefix = colon == std::string::npos ? "" : qname.substr(0, colon);
    const std::string name = colon == std::string::npos ? qname : qname.substr(colon + 1);
    // Only the first colon splits, so "a:b:c" leaves "b:c" as the name, which is refused. A
    // leading colon gives an empty prefix and is refused as well.
    if ((colon != std::string::npos && !isNcName(prefix)) || !isNcName(name))
        return std::nullopt;
    const std::string ns = prefixNamespace(at, prefix);
    // An undeclared prefix is an error, but a step without a prefix may go on with an empty
    // namespace.
    if (!prefix.empty() && ns.empty())
        return std::nullopt;
    return Step {ns, name};
}

std::optional<Pattern> patternOf(const TiXmlElement& at, std::string text, const Dialect& dialect)
{
    text = trimmed(text);
    const size_t tail = sizeof(kSubtree) - 1;
    // The text must be longer than the mark, so a bare "//." is not taken as a subtree; it splits
    // into empty steps and is refused. "p:A//." becomes the single step "p:A" with subtree set.
    const bool subtree = dialect.subtrees && text.size() > tail && text.compare(text.size() - tail, tail, kSubtree) == 0;
    if (subtree)
        text.resize(text.size() - tail);
    const std::vector<std::string> steps = split(text, '/');
    if (!dialect.paths && steps.size() != 1)
        return std::nullopt;
    Pattern pattern {{}, subtree};
    for (const std::string& qname : steps) {
        const std::optional<Step> step = stepOf(at, qname);
        if (!step)
            return std::nullopt;
        pattern.path.push_back(*step);
    }
    return pattern;
}

std::optional<std::vector<Pattern>> patternsOf(const TiXmlElement& expression, const Dialect& dialect)
{
    const std::string text = textOf(expression);
    std::vector<Pattern> patterns;
    // One bad alternative refuses the whole expression. Where the dialect has no alternatives, a
    // "|" stays in the text and fails as a name character.
    for (const std::string& alternative : dialect.alternatives ? split(text, '|') : std::vector<std::string> {text}) {
        const std::optional<Pattern> pattern = patternOf(expression, alternative, dialect);
        if (!pattern)
            return std::nullopt;
        patterns.push_back(*pattern);
    }
    return patterns;
}

// Every topic has two steps, the root and its own name. A one-step expression without a subtree
// mark therefore equals none of them.
Path pathOf(const EventTopic& topic) { return {{kTopicsNs, kRootTopic}, {kOwnTopicsNs, topic.name}}; }

bool matches(const Pattern& pattern, const Path& topic)
{
    if (!pattern.subtree)
        return pattern.path == topic;
    // The size test must come first, as std::equal reads as many topic steps as the pattern has. A
    // pattern of the root alone takes every topic.
    return pattern.path.size() <= topic.size() && std::equal(pattern.path.begin(), pattern.path.end(), topic.begin());
}

const Dialect* dialectOf(const TiXmlElement& expression)
{
    const char* uri = expression.Attribute("Dialect");
    for (const Dialect& dialect : kDialects) {
        // The null test guards trimmed(), which would otherwise build a string from a null
        // pointer. A missing Dialect thus ends like an unknown one.
        if (uri != nullptr && trimmed(uri) == dialect.uri)
            return &dialect;
    }
    return nullptr;
}

// Narrows the choice to the topics the expression takes; false (the problem noted) when it is refused.
bool narrow(TopicChoice& choice, const TiXmlElement& expression)
{
    const Dialect* dialect = dialectOf(expression);
    if (dialect == nullptr) {
        const char* uri = expression.Attribute("Dialect");
        choice = TopicChoice {{}, FilterProblem::DialectUnknown, uri == nullptr ? "" : uri, ""};
        return false;
    }
    const std::optional<std::vector<Pattern>> patterns = patternsOf(expression, *dialect);
    if (!patterns) {
        choice = TopicChoice {{}, FilterProblem::InvalidExpression, textOf(expression), ""};
        return false;
    }
    for (size_t i = 0; i < eventTopics().size(); ++i) {
        const Path topic = pathOf(eventTopics()[i]);
        // Combined with the flag already there, so a topic dropped by an earlier expression stays
        // dropped.
        choice.chosen[i] = choice.chosen[i] &&
            std::any_of(patterns->begin(), patterns->end(), [&topic](const Pattern& pattern) { return matches(pattern, topic); });
    }
    return true;
}

} // namespace

const std::vector<const char*>& topicDialects()
{
    // Built once, on the first call, and safe with concurrent first calls, as C++ guarantees for
    // local statics.
    static const std::vector<const char*> kUris = [] {
        std::vector<const char*> uris;
        for (const Dialect& dialect : kDialects)
            uris.push_back(dialect.uri);
        return uris;
    }();
    return kUris;
}

TopicChoice chooseTopics(const TiXmlElement* filter)
{
    // A filter without any TopicExpression keeps this starting value and so chooses every topic.
    TopicChoice choice {std::vector<bool>(eventTopics().size(), true), std::nullopt, "", ""};
    if (filter == nullptr)
        return choice;
    std::string expressions;
    for (const TiXmlElement* child = filter->FirstChildElement(); child != nullptr; child = child->NextSiblingElement()) {
        if (isElement(*child, kNotificationNs, "MessageContent"))
            continue;
        if (!isElement(*child, kNotificationNs, "TopicExpression"))
            return TopicChoice {{}, FilterProblem::UnknownFilter, localName(*child), namespaceOf(*child)};
        if (!narrow(choice, *child))
            return choice;
        expressions += (expressions.empty() ? "" : " and ") + textOf(*child);
    }
    // Tested only after the last child: two expressions may each take a topic and still have none
    // in common. The report then names both, joined by " and ".
    if (std::none_of(choice.chosen.begin(), choice.chosen.end(), [](bool chosen) { return chosen; }))
        return TopicChoice {{}, FilterProblem::TopicNotSupported, expressions, ""};
    return choice;
}

} // namespace onvif
