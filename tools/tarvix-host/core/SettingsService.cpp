// Checking, applying and announcing values.
#include "SettingsService.h"

#include <algorithm>
#include <cstddef>

#include "SettingsCatalogue.h"
#include "TextReader.h"

namespace {

constexpr char kNotSent[] = "not sent: the camera refused a value before it";

std::string cameraRefused(int result) { return "the camera refused it (" + std::to_string(result) + ")"; }

// The key setParameters reports by its negated result; the first pair of that key failed.
size_t failedIndex(const std::vector<KeyVal>& pairs, int result)
{
    // Result -35 names key 35. Widening before negating keeps the lowest int from overflowing, and
    // comparing as long long avoids mixing signed and unsigned keys.
    const long long key = -static_cast<long long>(result);
    const auto failed = std::find_if(pairs.begin(), pairs.end(),
                                     [key](const KeyVal& pair) { return static_cast<long long>(pair.key) == key; });
    // A result that names none of the keys leaves nothing known to be applied.
    return failed == pairs.end() ? 0 : static_cast<size_t>(failed - pairs.begin());
}

} // namespace

SettingsService::Subscription::~Subscription()
{
    // Null after a move, when another Subscription has taken over the id.
    if (m_pService != nullptr)
        m_pService->unsubscribe(m_nId);
}

SettingsService::Subscription::Subscription(Subscription&& other) noexcept
    : m_pService(other.m_pService), m_nId(other.m_nId)
{
    // Without this the moved-from object's destructor would end the subscription its successor now
    // holds.
    other.m_pService = nullptr;
}

SettingsService::SettingsService(SettingsCatalogue& catalogue) : m_catalogue(catalogue) {}

std::vector<Refusal> SettingsService::check(ISensorController& sensor, const std::vector<KeyVal>& pairs, bool force)
{
    std::vector<Refusal> refused;
    std::shared_ptr<const SettingsDocument> document;
    for (const KeyVal& pair : pairs) {
        std::optional<std::string> problem = keyProblem(pair.key);
        // Force skips only the document's value check; an unknown key is refused either way.
        if (!problem && !force) {
            // Fetched at the first pair that needs it and then kept, so the pairs of one call are
            // judged by the same document, and a forced call never asks for one.
            if (!document)
                document = m_catalogue.document(sensor);
            problem = document->valueProblem(pair.key, pair.value);
        }
        if (problem)
            refused.push_back({pair, *problem});
    }
    return refused;
}

ApplyResult SettingsService::apply(ISensorController& sensor, const std::vector<KeyVal>& pairs, bool force)
{
    ApplyResult outcome;
    outcome.refused = check(sensor, pairs, force);
    // An empty list returns here as a success, without a controller call or an announcement.
    if (!outcome.refused.empty() || pairs.empty())
        return outcome;
    outcome.result = sensor.setParameters(writePairText(pairs), true);
    if (outcome.result == SNS_SUCCESS) {
        outcome.applied = pairs;
    } else {
        const size_t failed = failedIndex(pairs, outcome.result);
        // The pairs before the failed one were taken. With keys 34, 35, 36 and result -35, the
        // index is 1: 34 is applied, 35 is refused with the camera's result, and 36 is marked as
        // not sent.
        outcome.applied.assign(pairs.begin(), pairs.begin() + static_cast<std::ptrdiff_t>(failed));
        for (size_t i = failed; i < pairs.size(); ++i)
            outcome.refused.push_back({pairs[i], i == failed ? cameraRefused(outcome.result) : kNotSent});
    }
    // Announced after a partial failure too, since the earlier pairs did change the camera.
    if (!outcome.applied.empty())
        announce(sensor, outcome.applied);
    return outcome;
}

SettingsService::Subscription SettingsService::subscribe(Observer observer)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Ids only count up and are not handed out again, so an old id cannot remove a newer
    // subscriber.
    const uint64_t id = m_nNextId++;
    m_subscribers.push_back({id, std::move(observer)});
    return Subscription(*this, id);
}

void SettingsService::unsubscribe(uint64_t id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_subscribers.erase(std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                       [id](const Subscriber& s) { return s.id == id; }),
                        m_subscribers.end());
}

void SettingsService::announce(ISensorController& sensor, const std::vector<KeyVal>& applied)
{
    // Under the lock, so that a subscription that goes waits for its observer's call to end; the
    // lock is recursive and the list a copy, so that an observer may subscribe or leave.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const std::vector<Subscriber> subscribers = m_subscribers;
    // Observers run with the lock held, so other threads wait to subscribe or leave until the
    // round ends. One added by an observer during the round is first told at the next
    // announcement.
    for (const Subscriber& subscriber : subscribers)
        subscriber.observer(sensor, applied);
}
