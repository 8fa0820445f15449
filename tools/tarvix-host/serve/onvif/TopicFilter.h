// The topics a pull point's Filter chooses: each wsnt:TopicExpression child (ConcreteSet,
// Concrete or Simple dialect) is a condition every delivered topic meets. Topic names are
// compared by namespace, whatever prefixes the client's document uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

class TiXmlElement;

namespace onvif {

enum class FilterProblem {
    DialectUnknown, // a TopicExpression of a dialect not served (or none named)
    InvalidExpression, // not an expression of its dialect, or a prefix not declared
    TopicNotSupported, // well formed, but choosing none of the camera's topics
    UnknownFilter, // a filter element that is no TopicExpression or MessageContent
};

struct TopicChoice {
    std::vector<bool> chosen; // by row of eventTopics()
    std::optional<FilterProblem> problem;
    std::string refused; // the dialect, the expression or the filter element's name
    std::string refusedNs; // the filter element's namespace (UnknownFilter)
};

// The dialect of the topics in the messages.
constexpr char kConcreteSetDialect[] = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";

// The dialects served, as GetEventProperties lists them.
const std::vector<const char*>& topicDialects();

// filter: the request's Filter element; null chooses every topic. A MessageContent filter is
// not applied: every message of a chosen topic is delivered.
TopicChoice chooseTopics(const TiXmlElement* filter);

} // namespace onvif
