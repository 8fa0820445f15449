// The settings document the page's sets are checked against. Making it costs the library a whole
// UI document (about half a millisecond), so it is made again only when what decides its ranges,
// the processor's frame rate, has changed.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "SettingsDocument.h"

class DocumentCache {
public:
    // The document as the library adjusts it now; the caller may keep it while the cache moves on.
    std::shared_ptr<const SettingsDocument> current(ISensorController& sensor);

private:
    std::mutex m_mutex;
    std::shared_ptr<const SettingsDocument> m_document;
    std::vector<int32_t> m_frameRates; // of every processor channel, when the document was made
};
