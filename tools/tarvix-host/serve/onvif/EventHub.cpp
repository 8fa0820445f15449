// The events' look-out and pull points.
#include "EventHub.h"

#include <algorithm>

#include "ImagingMap.h"
#include "TextReader.h"

namespace onvif {

namespace {

// The worker looks at the scheme rules once a second.
constexpr auto kWorkerCycle = std::chrono::seconds(1);

// Row order matters: the constants below index it, and a pull point's topics flags are matched to
// it by position, so a row put in the middle shifts both.
const std::vector<EventTopic> kTopics = {
    {"DayNight", "State", "xs:string"},
    {"IrCutFilter", "State", "tt:IrCutFilterMode"},
    {"ImagingPreset", "PresetToken", "tt:ReferenceToken"},
};

// Copies of the rows' own pointers, not new literals, because offer() finds a message's row by
// comparing addresses rather than text.
const char* const kDayNight = kTopics[0].name;
const char* const kIrCut = kTopics[1].name;
const char* const kPreset = kTopics[2].name;

} // namespace

const std::vector<EventTopic>& eventTopics() { return kTopics; }

// m_state is sampled before either thread starts, so create() has a state to report and the first
// look has something to compare with. The timer starts in the body, once the other members exist.
EventHub::EventHub(ServedCamera& camera)
    : m_camera(camera), m_state(sample()), m_observer([this](const SimCamera::HeldChange&) {
          std::lock_guard<std::mutex> lock(m_lookMutex);
          m_bPushed = true;
          m_lookWake.notify_all();
      }),
      m_lookOut([this] { lookOut(); })
{
    m_timer = std::thread([this] { timeWaits(); });
}

// The look-out is joined first, so no look is under way when stop() wakes the remaining waits and
// ends the timer. Both threads must be joined before the members they use go.
EventHub::~EventHub()
{
    {
        std::lock_guard<std::mutex> lock(m_lookMutex);
        m_bQuit = true;
        m_lookWake.notify_all();
    }
    m_lookOut.join();
    stop();
    m_timer.join();
}

void EventHub::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // await() tests this flag under the same mutex, so no wait can slip in after the waiters are
    // woken.
    m_bStop = true;
    wakeLocked([](const Waiter&) { return true; });
    m_timerWake.notify_all();
}

// The IR-cut filter mode as the imaging service names it (GetImagingSettings' IrCutFilter).
std::string irCutToken(ISensorController& sensor)
{
    const ImagingField* field = fieldAt("IrCutFilter");
    std::string pairs;
    if (field == nullptr || !sensor.getParameters(writeIdList({field->key}), pairs))
        return "";
    const PairText read = readPairText(pairs);
    if (read.problem || read.pairs.size() != 1)
        return "";
    // Choices without a token are passed over; a value that matches no named choice gets
    // otherToken.
    for (const Choice& choice : field->choices) {
        if (choice.token != nullptr && choice.value == read.pairs.front().value)
            return choice.token;
    }
    return field->otherToken;
}

EventHub::State EventHub::sample() const
{
    State state;
    m_camera.sensor.getParamScheme(state.scheme);
    state.night = m_camera.camera.isNight();
    state.irCut = irCutToken(m_camera.sensor);
    return state;
}

// The preset tokens are the imaging service's: Scheme_N, and Factory past the user schemes.
std::vector<EventMessage> EventHub::messagesOf(const State& state, const State* before, std::time_t now) const
{
    std::vector<EventMessage> messages;
    const bool initialized = before == nullptr;
    if (initialized || before->night != state.night)
        messages.push_back(EventMessage {kDayNight, now, initialized, state.night ? "Night" : "Day"});
    if (initialized || before->irCut != state.irCut)
        messages.push_back(EventMessage {kIrCut, now, initialized, state.irCut});
    if (initialized || before->scheme != state.scheme) {
        // User schemes count from 0: with schemeSum 4, scheme 3 is Scheme_3 and scheme 4 is
        // Factory.
        const bool factory = state.scheme == static_cast<int>(m_camera.schemeSum);
        messages.push_back(EventMessage {
            kPreset, now, initialized, factory ? std::string("Factory") : "Scheme_" + std::to_string(state.scheme)});
    }
    return messages;
}

void EventHub::lookOut()
{
    std::unique_lock<std::mutex> lock(m_lookMutex);
    while (!m_bQuit) {
        m_lookWake.wait_for(lock, kWorkerCycle, [this] { return m_bPushed || m_bQuit; });
        if (m_bQuit)
            break;
        // Cleared before sampling: a push during the sample sets it again and the next wait
        // returns at once, so that change is not left for the next cycle.
        m_bPushed = false;
        lock.unlock();
        // Sampled outside both locks: the controller's own lock is taken here.
        const State state = sample();
        const std::time_t now = std::time(nullptr);
        {
            std::lock_guard<std::mutex> points(m_mutex);
            expireLocked(now);
            // Comparing, replacing m_state and queueing share one hold of m_mutex. A pull point
            // created meanwhile either starts from the old state and then gets the change, or
            // starts from the new state alone.
            const std::vector<EventMessage> messages = messagesOf(state, &m_state, now);
            m_state = state;
            for (auto& [id, point] : m_points) {
                for (const EventMessage& message : messages)
                    point.offer(message);
            }
            wakeReadyLocked();
        }
        lock.lock();
    }
}

void EventHub::expireLocked(std::time_t now)
{
    // A point lives through its termination second: with terminates 100 it stays at 100 and goes
    // at 101.
    for (auto it = m_points.begin(); it != m_points.end();)
        it = it->second.terminates < now ? m_points.erase(it) : std::next(it);
    wakeReadyLocked();
}

void EventHub::wakeLocked(const std::function<bool(const Waiter&)>& due)
{
    for (auto it = m_waiters.begin(); it != m_waiters.end();) {
        if (!due(*it)) {
            ++it;
            continue;
        }
        // Runs with m_mutex held, so a wake must not call back into the hub on this thread: it
        // would lock the mutex twice.
        it->wake();
        it = m_waiters.erase(it);
    }
}

void EventHub::wakeReadyLocked()
{
    wakeLocked([this](const Waiter& waiter) {
        const auto point = m_points.find(waiter.id);
        return point == m_points.end() || !point->second.queue.empty();
    });
}

bool EventHub::await(uint64_t id, Clock::time_point until, std::function<void()> wake)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    expireLocked(std::time(nullptr));
    const auto point = m_points.find(id);
    // Checked under the lock that guards the queues, so a message queued since the caller's pull
    // makes this false instead of being waited past.
    if (m_bStop || point == m_points.end() || !point->second.queue.empty())
        return false;
    wakeLocked([id](const Waiter& waiter) { return waiter.id == id; });
    m_waiters.push_back(Waiter {id, until, std::move(wake)});
    // The new wait may be the earliest, so the timer has to work out its deadline again.
    m_timerWake.notify_all();
    return true;
}

void EventHub::timeWaits()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    while (!m_bStop) {
        const auto first = std::min_element(m_waiters.begin(), m_waiters.end(),
            [](const Waiter& a, const Waiter& b) { return a.until < b.until; });
        if (first == m_waiters.end()) {
            m_timerWake.wait(lock);
        } else {
            // A copy: the waiter may be gone by the time the wait ends.
            const Clock::time_point until = first->until;
            m_timerWake.wait_until(lock, until);
        }
        // The wait may end early, for a new waiter or spuriously; only waits whose until has
        // passed are woken, and the loop picks the next deadline.
        const Clock::time_point now = Clock::now();
        wakeLocked([now](const Waiter& waiter) { return waiter.until <= now; });
    }
}

void EventHub::PullPoint::offer(const EventMessage& message)
{
    const auto row = std::find_if(kTopics.begin(), kTopics.end(), [&message](const EventTopic& topic) {
        return topic.name == message.topic;
    });
    const size_t index = static_cast<size_t>(row - kTopics.begin());
    if (index >= topics.size() || !topics[index])
        return;
    if (queue.size() == kMaxQueued)
        queue.pop_front();
    queue.push_back(message);
}

std::optional<uint64_t> EventHub::create(std::time_t now, std::time_t terminates, const std::vector<bool>& topics)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    expireLocked(now);
    if (m_points.size() >= kMaxPullPoints)
        return std::nullopt;
    // Ids count up and are not reused, so the address of an ended pull point cannot reach a later
    // one.
    const uint64_t id = m_nNextId++;
    PullPoint& point = m_points[id];
    // With now 1000 and terminates 10000, the hour's bound gives 4600.
    point.terminates = std::min(terminates, now + kMaxLifetime);
    point.topics = topics;
    for (const EventMessage& message : messagesOf(m_state, nullptr, now))
        point.offer(message);
    return id;
}

std::optional<std::vector<EventMessage>> EventHub::pull(uint64_t id, size_t limit)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    expireLocked(std::time(nullptr));
    const auto point = m_points.find(id);
    if (point == m_points.end())
        return std::nullopt;
    std::vector<EventMessage> taken;
    while (taken.size() < limit && !point->second.queue.empty()) {
        taken.push_back(point->second.queue.front());
        point->second.queue.pop_front();
    }
    return taken;
}

std::optional<std::time_t> EventHub::renew(uint64_t id, std::time_t now, std::time_t terminates)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    expireLocked(now);
    const auto point = m_points.find(id);
    if (point == m_points.end())
        return std::nullopt;
    // This replaces the old time, so a renewal can also shorten the lifetime.
    point->second.terminates = std::min(terminates, now + kMaxLifetime);
    return point->second.terminates;
}

bool EventHub::remove(uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool removed = m_points.erase(id) != 0;
    wakeReadyLocked();
    return removed;
}

std::optional<std::time_t> EventHub::terminationOf(uint64_t id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // No expiry sweep first: a point past its time is still reported until another call or the
    // look-out removes it.
    const auto point = m_points.find(id);
    if (point == m_points.end())
        return std::nullopt;
    return point->second.terminates;
}

} // namespace onvif
