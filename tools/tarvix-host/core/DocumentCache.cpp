#include "DocumentCache.h"

#include "SimIsp.h"

namespace {

std::vector<int32_t> frameRates()
{
    std::vector<int32_t> rates;
    for (int channel = 0; channel < simisp::kChannels; ++channel)
        rates.push_back(simisp::value(channel, simisp::kCmdFrameRate));
    return rates;
}

} // namespace

std::shared_ptr<const SettingsDocument> DocumentCache::current(ISensorController& sensor)
{
    const std::vector<int32_t> rates = frameRates();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_document || rates != m_frameRates) {
        m_document = std::make_shared<const SettingsDocument>(sensor.getUIStyleFile());
        m_frameRates = rates;
    }
    return m_document;
}
