// The ONVIF events service (ver10): real-time pull points for the day/night state, the IR-cut
// filter and the imaging preset (scheme), as property events of the video source, each pull
// point taking the topics its filter chooses. The pull point's address is the service's with its
// subscription parameter; a PullMessages with nothing to give waits without a thread.
#include <algorithm>
#include <tinyxml.h>

#include "DeferredReply.h"
#include "EventHub.h"
#include "Onvif.h"
#include "OnvifNames.h"
#include "Services.h"
#include "SoapReply.h"
#include "SoapXml.h"
#include "TopicFilter.h"
#include "XsdDateTime.h"

namespace onvif {

namespace {

// Opens with a space because responseOf() puts it straight after the element's name. The tx prefix
// holds the camera's own topic names, which sit below tns1:VideoSource.
constexpr char kNamespaces[] =
    " xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\""
    " xmlns:wsa=\"http://www.w3.org/2005/08/addressing\" xmlns:wstop=\"http://docs.oasis-open.org/wsn/t-1\""
    " xmlns:tns1=\"http://www.onvif.org/ver10/topics\" xmlns:tx=\"urn:tarvix:events\""
    " xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"";
constexpr char kPath[] = "/onvif/event_service";
// A PullMessages waits at most this long for a first message (recorders ask for 10 s to a
// minute); its request holds no thread meanwhile.
constexpr std::chrono::seconds kMaxPullWait(60);
// A waiting answer's status, which the answer given once it is woken replaces.
constexpr int kWaitingStatus = 200;
// A queue holds no more than this, so a larger MessageLimit would gain nothing.
constexpr size_t kMaxMessageLimit = EventHub::kMaxQueued;

// The buffer is sized by its pattern: 20 characters and the closing null, just what the format
// yields for a four-digit year. Time 0 gives 1970-01-01T00:00:00Z.
std::string utc(std::time_t when)
{
    std::tm parts {};
    gmtime_r(&when, &parts);
    char text[sizeof("YYYY-MM-DDThh:mm:ssZ")] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::string responseOf(const char* name, const std::string& content)
{
    return std::string("<") + name + kNamespaces + ">" + content + "</" + name + ">";
}

// Nothing means go on. The operations that use the hub call this first, since they dereference
// onvifEvents afterwards without another test.
std::optional<SoapAnswer> noHub(const OnvifCall& call)
{
    if (call.camera.onvifEvents != nullptr)
        return std::nullopt;
    return faultEnvelope(Fault::ActionFailed, "the events are not served");
}

// An absolute time or a duration from now; nothing when neither.
std::optional<std::time_t> terminationTime(const std::string& text, std::time_t now)
{
    // A duration is tried first and counted from now: with now 1000, PT60S gives 1060. Text that
    // is no duration is read as an absolute time.
    if (const std::optional<std::time_t> duration = readXsdDuration(text))
        return now + *duration;
    return readXsdDateTime(text);
}

std::optional<uint64_t> subscriptionOf(const OnvifCall& call)
{
    const std::string& text = call.subscription;
    // At most 19 digits, so the largest text, 9999999999999999999, still fits 64 bits and stoull
    // cannot throw. The digit test also refuses signs and leading spaces, which stoull would
    // accept.
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    return std::stoull(text);
}

SoapAnswer unknownSubscription()
{
    return faultEnvelope(Fault::InvalidArgVal, "no such pull point: it ended, or was never made");
}

SoapAnswer serviceCapabilities(const OnvifCall&)
{
    return answerEnvelope(responseOf("tev:GetServiceCapabilitiesResponse", kEventsCapabilities));
}

std::string topicSet()
{
    std::string topics;
    for (const EventTopic& topic : eventTopics()) {
        const std::string name = std::string("tx:") + topic.name;
        topics += "<" + name + " wstop:topic=\"true\"><tt:MessageDescription IsProperty=\"true\"><tt:Source>"
                  "<tt:SimpleItemDescription Name=\"VideoSourceToken\" Type=\"tt:ReferenceToken\"/></tt:Source>"
                  "<tt:Data><tt:SimpleItemDescription Name=\"" + topic.dataName + "\" Type=\"" + topic.dataType +
                  "\"/></tt:Data></tt:MessageDescription></" + name + ">";
    }
    return xmlElement("wstop:TopicSet", xmlElement("tns1:VideoSource", topics));
}

std::string dialects()
{
    std::string list;
    for (const char* dialect : topicDialects())
        list += xmlElement("wsnt:TopicExpressionDialect", dialect);
    return list;
}

SoapAnswer eventProperties(const OnvifCall&)
{
    return answerEnvelope(responseOf("tev:GetEventPropertiesResponse",
        xmlElement("tev:TopicNamespaceLocation", "http://www.onvif.org/onvif/ver10/topics/topicns.xml") +
            xmlElement("wsnt:FixedTopicSet", "true") + topicSet() +
            dialects() +
            // Content filters are not applied: a single empty dialect is how the standard says so.
            xmlElement("tev:MessageContentFilterDialect", "") +
            xmlElement("tev:MessageContentSchemaLocation", "http://www.onvif.org/onvif/ver10/schema/onvif.xsd")));
}

// A notification fault's detail: the base fault's time and description, and what the kind adds.
std::string notificationFault(const char* name, const std::string& reason, const std::string& more = "")
{
    // The reason is escaped here, but more is inserted as markup and must come escaped.
    return std::string("<wsnt:") + name + " xmlns:wsrf-bf=\"" + kBaseFaultsNs + "\"><wsrf-bf:Timestamp>" +
           utc(std::time(nullptr)) + "</wsrf-bf:Timestamp><wsrf-bf:Description>" + xmlText(reason) +
           "</wsrf-bf:Description>" + more + "</wsnt:" + name + ">";
}

// Needs topics.problem set, as it is dereferenced. Three kinds return from the switch;
// UnknownFilter leaves it for the code below, whose detail also names the refused element.
SoapAnswer filterFault(const TopicChoice& topics)
{
    const std::string refused = topics.refused;
    switch (*topics.problem) {
    case FilterProblem::DialectUnknown: {
        const std::string reason = "the topic expression dialect \"" + refused + "\" is not served (GetEventProperties lists them)";
        return faultEnvelope(Fault::TopicExpressionDialectUnknown, reason,
                             notificationFault("TopicExpressionDialectUnknownFault", reason));
    }
    case FilterProblem::InvalidExpression: {
        const std::string reason = "\"" + refused + "\" is no topic expression of its dialect (or a prefix is undeclared)";
        return faultEnvelope(Fault::InvalidTopicExpression, reason, notificationFault("InvalidTopicExpressionFault", reason));
    }
    case FilterProblem::TopicNotSupported: {
        const std::string reason = "\"" + refused + "\" chooses none of the camera's topics (GetEventProperties lists them)";
        return faultEnvelope(Fault::TopicNotSupported, reason, notificationFault("TopicNotSupportedFault", reason));
    }
    case FilterProblem::UnknownFilter:
        break;
    }
    const std::string reason = "the filter " + refused + " is not served: a Filter holds TopicExpression and MessageContent";
    // The element's name as a QName; one of no namespace stays unprefixed (no default namespace is declared here).
    const std::string name = topics.refusedNs.empty()
                                 ? "<wsnt:UnknownFilter>" + xmlText(refused)
                                 : "<wsnt:UnknownFilter xmlns:f=\"" + xmlText(topics.refusedNs) + "\">f:" + xmlText(refused);
    // The UnknownFilter element in name is still open, so its closing tag is added here. For a
    // refused Foo in namespace urn:x it declares f as urn:x and holds f:Foo; without a namespace
    // it holds Foo.
    return faultEnvelope(Fault::InvalidFilter, reason,
                         notificationFault("InvalidFilterFault", reason, name + "</wsnt:UnknownFilter>"));
}

SoapAnswer createPullPoint(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = noHub(call))
        return *problem;
    // One reading of the clock serves the duration, the check, the new pull point and CurrentTime,
    // so they agree.
    const std::time_t now = std::time(nullptr);
    const std::optional<std::string> initial = childText(call.operation, kEventsNs, "InitialTerminationTime");
    // Without InitialTerminationTime the pull point lives kDefaultLifetime, 60 seconds. A time
    // given but unreadable stays empty and is refused below rather than getting the default.
    const std::optional<std::time_t> terminates =
        initial ? terminationTime(*initial, now) : std::optional<std::time_t>(now + EventHub::kDefaultLifetime);
    if (!terminates || *terminates <= now)
        return faultEnvelope(Fault::InvalidArgVal, "InitialTerminationTime is a time to come or a duration");
    // The filter is judged before create(), so a refused one takes none of the 16 pull points.
    const TopicChoice topics = chooseTopics(childElement(call.operation, kEventsNs, "Filter"));
    if (topics.problem)
        return filterFault(topics);
    const std::optional<uint64_t> id = call.camera.onvifEvents->create(now, *terminates, topics.chosen);
    if (!id)
        return faultEnvelope(Fault::ActionFailed, "every pull point is taken; unsubscribe one or let it end");
    // For id 7 this ends in /onvif/event_service?subscription=7; subscriptionOf() reads the id of
    // later requests from call.subscription.
    const std::string address = xmlText(call.baseUrl + kPath + "?subscription=" + std::to_string(*id));
    // TerminationTime is asked of the hub, which may have cut the wish to an hour; now stands in
    // if the point is already gone.
    return answerEnvelope(responseOf("tev:CreatePullPointSubscriptionResponse",
        xmlElement("tev:SubscriptionReference", xmlElement("wsa:Address", address)) +
            xmlElement("wsnt:CurrentTime", utc(now)) +
            xmlElement("wsnt:TerminationTime", utc(call.camera.onvifEvents->terminationOf(*id).value_or(now)))));
}

std::string notification(const EventMessage& message)
{
    // Matches by address, like the hub, and dereferences the result untested: a message's topic
    // must be the pointer from an eventTopics() row, not an equal string.
    const EventTopic& topic = *std::find_if(eventTopics().begin(), eventTopics().end(),
        [&message](const EventTopic& row) { return row.name == message.topic; });
    const std::string body = "<tt:Message UtcTime=\"" + utc(message.utcTime) + "\" PropertyOperation=\"" +
                             (message.initialized ? "Initialized" : "Changed") + "\"><tt:Source>" +
                             "<tt:SimpleItem Name=\"VideoSourceToken\" Value=\"" + kVideoSourceToken + "\"/>" +
                             "</tt:Source><tt:Data><tt:SimpleItem Name=\"" + topic.dataName + "\" Value=\"" +
                             xmlText(message.value) + "\"/></tt:Data></tt:Message>";
    return xmlElement("wsnt:NotificationMessage",
        "<wsnt:Topic Dialect=\"" + std::string(kConcreteSetDialect) + "\">tns1:VideoSource/tx:" + topic.name +
            "</wsnt:Topic>" + xmlElement("wsnt:Message", body));
}

// The answer with the messages taken from the pull point (nothing: it is gone).
SoapAnswer pullAnswer(EventHub& hub, uint64_t id, const std::optional<std::vector<EventMessage>>& messages)
{
    const std::optional<std::time_t> terminates = hub.terminationOf(id);
    if (!messages || !terminates)
        return unknownSubscription();
    std::string list;
    for (const EventMessage& message : *messages)
        list += notification(message);
    return answerEnvelope(responseOf("tev:PullMessagesResponse", xmlElement("tev:CurrentTime", utc(std::time(nullptr))) +
                                                                      xmlElement("tev:TerminationTime", utc(*terminates)) +
                                                                      list));
}

// A PullMessages with nothing queued yet, answered when its pull point gets a message or ends,
// when the wait is over, or when the server stops.
class PendingPull : public DeferredReply {
public:
    PendingPull(EventHub& hub, uint64_t id, size_t limit, EventHub::Clock::time_point until)
        : m_hub(hub), m_nId(id), m_nLimit(limit), m_until(until)
    {
    }

    // False means there is no need to wait, and the reply can be asked for at once. The hub makes
    // the wake call with its mutex held, and reply() takes that mutex, so reply() must not run
    // inside wake.
    bool wait(std::function<void()> wake) override { return m_hub.await(m_nId, m_until, std::move(wake)); }
    // The wake brings no messages; they are pulled only now. After a plain timeout that gives a
    // response without messages, and after the pull point's end a fault.
    Reply reply() override { return soapHttpReply(pullAnswer(m_hub, m_nId, m_hub.pull(m_nId, m_nLimit))); }

private:
    // Held by reference, so the hub has to outlive the waiting answers.
    EventHub& m_hub;
    const uint64_t m_nId;
    const size_t m_nLimit;
    // Fixed when the request is handled and on the steady clock, so a change of the system time
    // does not stretch or cut the wait.
    const EventHub::Clock::time_point m_until;
};

SoapAnswer pullMessages(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = noHub(call))
        return *problem;
    const std::optional<uint64_t> id = subscriptionOf(call);
    if (!id)
        return unknownSubscription();
    const std::optional<std::string> timeoutText = childText(call.operation, kEventsNs, "Timeout");
    const std::optional<std::string> limitText = childText(call.operation, kEventsNs, "MessageLimit");
    const std::optional<std::time_t> timeout = timeoutText ? readXsdDuration(*timeoutText) : std::nullopt;
    // Nine digits at most keep stoul in range even where unsigned long has 32 bits. Both elements
    // are required, and an unreadable Timeout counts as a missing one.
    if (!timeout || !limitText || limitText->empty() || limitText->size() > 9 ||
        limitText->find_first_not_of("0123456789") != std::string::npos)
        return faultEnvelope(Fault::InvalidArgs, "PullMessages takes a Timeout duration and a MessageLimit");
    const size_t limit = std::min<size_t>(std::stoul(*limitText), kMaxMessageLimit);
    EventHub& hub = *call.camera.onvifEvents;
    const std::optional<std::vector<EventMessage>> messages = hub.pull(*id, limit);
    // Answers at once when the pull point is gone, has given messages, or the client will not
    // wait. Only an empty result with a positive Timeout goes on.
    if (!messages || !messages->empty() || *timeout <= 0)
        return pullAnswer(hub, *id, messages);
    // PT10S waits 10 seconds; PT5M is cut to 60.
    const auto wait = std::min<std::chrono::seconds>(std::chrono::seconds(*timeout), kMaxPullWait);
    // The pull above took nothing, and await() looks at the queue again, so a message that arrives
    // before the wait begins is still delivered. The body stays empty because reply() gives the
    // real one.
    return SoapAnswer {kWaitingStatus, "", std::make_shared<PendingPull>(hub, *id, limit, EventHub::Clock::now() + wait)};
}

SoapAnswer renew(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = noHub(call))
        return *problem;
    const std::optional<uint64_t> id = subscriptionOf(call);
    const std::time_t now = std::time(nullptr);
    const std::optional<std::string> text = childText(call.operation, kNotificationNs, "TerminationTime");
    const std::optional<std::time_t> wanted =
        text ? terminationTime(*text, now) : std::optional<std::time_t>(now + EventHub::kDefaultLifetime);
    // The time is judged before the id, so a past time is reported as such even for an unknown
    // pull point.
    if (!wanted || *wanted <= now)
        return faultEnvelope(Fault::InvalidArgVal, "TerminationTime is a time to come or a duration");
    // The hub's time is answered, not the wanted one, as it is bounded to an hour from now. A
    // malformed id skips the hub and ends as unknown.
    const std::optional<std::time_t> terminates = id ? call.camera.onvifEvents->renew(*id, now, *wanted) : std::nullopt;
    if (!terminates)
        return unknownSubscription();
    return answerEnvelope(responseOf("wsnt:RenewResponse",
        xmlElement("wsnt:TerminationTime", utc(*terminates)) + xmlElement("wsnt:CurrentTime", utc(now))));
}

SoapAnswer unsubscribe(const OnvifCall& call)
{
    if (std::optional<SoapAnswer> problem = noHub(call))
        return *problem;
    const std::optional<uint64_t> id = subscriptionOf(call);
    // remove() also wakes a PullMessages waiting there, which then answers with the fault. A
    // second Unsubscribe gets that fault too.
    if (!id || !call.camera.onvifEvents->remove(*id))
        return unknownSubscription();
    return answerEnvelope(responseOf("wsnt:UnsubscribeResponse", ""));
}

// Renew and Unsubscribe carry kNotificationNs in the last column, the same namespace renew() reads
// TerminationTime from; the other rows leave it at its default.
const std::vector<OperationRow> kOperations = {
    {"GetServiceCapabilities", serviceCapabilities, false},
    {"GetEventProperties", eventProperties, false},
    {"CreatePullPointSubscription", createPullPoint, false},
    {"PullMessages", pullMessages, false},
    {"Renew", renew, false, false, kNotificationNs},
    {"Unsubscribe", unsubscribe, false, false, kNotificationNs},
};

} // namespace

const std::vector<OperationRow>& eventsOperations() { return kOperations; }

} // namespace onvif
