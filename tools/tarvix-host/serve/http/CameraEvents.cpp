// Change events for the page. The processor tells every change of a value it holds; the server
// tells the changes it makes; the look-out thread then looks at the controller's scheme and
// mode, which take the controller's lock, so no thread that keeps connections to their
// deadlines ever waits for it. The worker's scheme switch changes held values too, unless the
// two schemes hold the same ones: a look once a second finds that switch as well.
#include "CameraEvents.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sys/socket.h>

#include "CameraChannels.h"
#include "Json.h"

namespace {

// A page keeps a stream per tab; more than this is no page of ours.
constexpr size_t kMaxStreams = 32;
constexpr char kKeepAliveText[] = ": keep-alive\n\n";
// The worker switches schemes at most once a second.
constexpr auto kWorkerLookEvery = std::chrono::seconds(1);

constexpr u32 kSchemeModeKey = 8000;
constexpr u32 kRuleScheme = 0; // scheme 0's rule is the one in force
constexpr int kWorkerSwitches = 1;
constexpr u32 kByTime = 1;
constexpr u32 kByDayNight = 2;
constexpr char kByHand[] = "hand";
constexpr char kTimeWindow[] = "time";
constexpr char kDayNightState[] = "daynight";

// The client closed its side, or the socket broke: nothing it sends is awaited on a stream.
bool clientLeft(int fd)
{
    pollfd watched{fd, POLLRDHUP, 0};
    return ::poll(&watched, 1, 0) == 1 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) != 0;
}

} // namespace

bool CameraEvents::State::operator!=(const State& other) const
{
    return scheme != other.scheme || mode != other.mode || night != other.night || versions != other.versions;
}

CameraEvents::CameraEvents(ServedCamera& camera)
    : m_camera(camera), m_state(sample()), m_observer([this](const SimCamera::HeldChange&) { wakeLookOut(false); }),
      m_lookOut([this] { lookOut(); })
{
}

CameraEvents::~CameraEvents()
{
    {
        std::lock_guard<std::mutex> lock(m_lookMutex);
        m_bQuit = true;
        m_lookWake.notify_all();
    }
    m_lookOut.join();
}

CameraEvents::State CameraEvents::sample() const
{
    State state{-1, -1, m_camera.camera.isNight(), 0, {}};
    m_camera.sensor.getKeyValFromCache(kRuleScheme, kSchemeModeKey, state.rule);
    m_camera.sensor.getParamScheme(state.scheme);
    m_camera.sensor.getParamMode(state.mode);
    // After the controller's lock: a change made under it is in the values by now.
    for (int channel = 0; channel < SimCamera::kProcessorChannels; ++channel)
        state.versions.push_back(m_camera.camera.heldVersion(channel));
    return state;
}

void CameraEvents::wakeLookOut(bool told)
{
    std::lock_guard<std::mutex> lock(m_lookMutex);
    m_bPushed = true;
    m_bTold = m_bTold || told;
    m_lookWake.notify_all();
}

void CameraEvents::tell() { wakeLookOut(true); }

void CameraEvents::lookOut()
{
    std::unique_lock<std::mutex> lock(m_lookMutex);
    for (;;) {
        m_lookWake.wait_for(lock, kWorkerLookEvery, [this] { return m_bQuit || m_bPushed; });
        if (m_bQuit)
            return;
        const bool told = m_bTold;
        m_bPushed = false;
        m_bTold = false;
        lock.unlock();
        const State state = sample();
        {
            std::lock_guard<std::mutex> events(m_mutex);
            if (told || state != m_state) {
                // The same state told again keeps the cause of its last change.
                if (state != m_state)
                    m_strCause = causeOf(state, told);
                publish(state);
            }
        }
        lock.lock();
    }
}

size_t CameraEvents::openCount() const
{
    return static_cast<size_t>(
        std::count_if(m_streams.begin(), m_streams.end(), [](const Stream& each) { return !each.gone; }));
}

CameraEvents::Stream* CameraEvents::open(Parking parking, int fd)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopped)
        return nullptr;
    if (openCount() >= kMaxStreams)
        dropLeftLocked();
    if (openCount() >= kMaxStreams)
        return nullptr;
    // Behind by one, so the present state goes out first.
    m_streams.push_back(Stream{std::move(parking), fd, m_nSeq - 1, false, false, false, "", 0});
    return &m_streams.back();
}

void CameraEvents::close(Stream* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams.remove_if([stream](const Stream& each) { return &each == stream; });
}

// A change a route made is by hand; a scheme switch no route told of is the worker's, by the
// rule of the scheme mode (a route's switch the processor shows before the route tells of it
// reads as the worker's while a rule switches); a new day/night state alone is the scene's.
std::string CameraEvents::causeOf(const State& state, bool told) const
{
    const bool switched = state.scheme != m_state.scheme;
    if ((switched || state.mode != m_state.mode) && (told || state.mode != kWorkerSwitches))
        return kByHand;
    if (switched) {
        // Under a fixed rule the worker never switches.
        return state.rule == kByTime ? kTimeWindow : state.rule == kByDayNight ? kDayNightState : kByHand;
    }
    return state.night != m_state.night ? kDayNightState : "";
}

// The version of each offered channel's frame: a page fetches the frame again only when its
// channel's version has moved on.
Json CameraEvents::frameVersions() const
{
    Json frames = Json::object();
    for (const CameraChannel& channel : cameraChannels(m_camera.deviceChannels)) {
        const size_t index = static_cast<size_t>(channel.processorChannel);
        if (index < m_state.versions.size())
            frames[channel.name] = m_state.versions[index];
    }
    return frames;
}

std::string CameraEvents::eventText() const
{
    return "event: change\ndata: " + jsonText({{"seq", m_nSeq}, {"scheme", m_state.scheme}, {"mode", m_state.mode},
                                           {"night", m_state.night}, {"cause", m_strCause},
                                           {"frames", frameVersions()}}) +
           "\n\n";
}

ssize_t CameraEvents::read(Stream* stream, char* to, size_t max)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (stream->gone)
        return -1;
    if (stream->pendingFrom == stream->pending.size()) {
        if (m_bStopped)
            return -1;
        stream->pendingFrom = 0;
        if (stream->sentSeq != m_nSeq) {
            stream->pending = eventText();
            stream->sentSeq = m_nSeq;
        } else if (stream->keepAliveDue) {
            stream->pending = kKeepAliveText;
        } else {
            stream->pending.clear();
            stream->parked = true;
            stream->parking.park();
            return 0;
        }
        stream->keepAliveDue = false;
    }
    const size_t n = std::min(max, stream->pending.size() - stream->pendingFrom);
    std::memcpy(to, stream->pending.data() + stream->pendingFrom, n);
    stream->pendingFrom += n;
    return static_cast<ssize_t>(n);
}

void CameraEvents::publish(const State& state)
{
    m_state = state;
    ++m_nSeq;
    wakeAll();
}

void CameraEvents::wakeAll()
{
    for (Stream& stream : m_streams) {
        if (stream.parked) {
            stream.parked = false;
            stream.parking.wake();
        }
    }
}

// A parked stream's connection is held by the HTTP library without a look at its socket until
// it is woken; only a parked stream's socket is known to be open.
void CameraEvents::dropLeftLocked()
{
    for (Stream& stream : m_streams) {
        if (!stream.parked || !clientLeft(stream.fd))
            continue;
        stream.gone = true;
        stream.parked = false;
        // The library's last write then fails at once, and it closes the connection.
        ::shutdown(stream.fd, SHUT_RDWR);
        stream.parking.wake();
    }
}

void CameraEvents::dropLeft()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    dropLeftLocked();
}

void CameraEvents::keepAlive()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Stream& stream : m_streams)
        stream.keepAliveDue = true;
    wakeAll();
}

void CameraEvents::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopped = true;
    wakeAll();
}
