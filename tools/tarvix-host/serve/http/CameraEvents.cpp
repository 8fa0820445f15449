// Change events for the page, from looks at the controller's scheme and mode and at the values the
// processor holds: a few times a second, and at once after a change the server made. The values
// are read from the processor's store, not through the controller: a look must neither call the
// layer (it would fill the call log and the trace) nor wait for the controller's lock.
#include "CameraEvents.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Json.h"
#include "SimIsp.h"

namespace {

// A page keeps a stream per tab; more than this is no page of ours.
constexpr size_t kMaxStreams = 32;
constexpr char kKeepAliveText[] = ": keep-alive\n\n";

size_t heldValuesDigest()
{
    std::string values;
    for (int channel = 0; channel < simisp::kChannels; ++channel) {
        for (const auto& held : simisp::heldValues(channel))
            values += std::to_string(held.first) + "=" + std::to_string(held.second) + ";";
        values += "|";
    }
    return std::hash<std::string>{}(values);
}

} // namespace

bool CameraEvents::State::operator!=(const State& other) const
{
    return scheme != other.scheme || mode != other.mode || valuesDigest != other.valuesDigest;
}

CameraEvents::CameraEvents(ServedCamera& camera) : m_camera(camera), m_state(sample()) {}

CameraEvents::State CameraEvents::sample() const
{
    State state{-1, -1, 0};
    m_camera.sensor.getParamScheme(state.scheme);
    m_camera.sensor.getParamMode(state.mode);
    state.valuesDigest = heldValuesDigest();
    return state;
}

CameraEvents::Stream* CameraEvents::open(Parking parking)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bStopped || m_streams.size() >= kMaxStreams)
        return nullptr;
    // Behind by one, so the present state goes out first.
    m_streams.push_back(Stream{std::move(parking), m_nSeq - 1, false, false, "", 0});
    return &m_streams.back();
}

void CameraEvents::close(Stream* stream)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_streams.remove_if([stream](const Stream& each) { return &each == stream; });
}

std::string CameraEvents::eventText() const
{
    return "event: change\ndata: " + jsonText({{"seq", m_nSeq}, {"scheme", m_state.scheme}, {"mode", m_state.mode}}) +
           "\n\n";
}

ssize_t CameraEvents::read(Stream* stream, char* to, size_t max)
{
    std::lock_guard<std::mutex> lock(m_mutex);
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

void CameraEvents::watch(bool told)
{
    const State state = sample();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (told || state != m_state)
        publish(state);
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
