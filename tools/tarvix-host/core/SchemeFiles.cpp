// Reading scheme files and comparing them with the controller's schemes.
#include "SchemeFiles.h"

#include <cstring>
#include <vector>

#include "GuardedFile.h"
#include "Session.h"
#include "sensor.h"

namespace {

// A file of more records than any scheme holds is not read.
constexpr size_t kMaxRecords = 4096;
constexpr size_t kPathRoom = 512;

} // namespace

std::vector<KeyVal> savedRecords(const Channel& ch, int scheme)
{
    char path[kPathRoom];
    sensorSchemeFileName(ch.cameraId(), scheme, path, sizeof(path));
    std::string problem;
    const std::string bytes =
        guarded::readFile(path, kMaxRecords * sizeof(KeyVal), guarded::Links::Refuse, problem).value_or("");
    std::vector<KeyVal> records(bytes.size() / sizeof(KeyVal));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(KeyVal));
    return records;
}

size_t unsavedSettings(Channel& ch, int& scheme)
{
    scheme = -1;
    if (!ch.sensor().getParamScheme(scheme) || scheme < 0)
        return 0;
    const std::vector<KeyVal> saved = savedRecords(ch, scheme);
    size_t unsaved = 0;
    for (const KeyVal& record : saved) {
        u32 value = 0;
        if (ch.sensor().getKeyValFromCache(static_cast<u32>(scheme), record.key, value) >= 0 &&
            static_cast<int32_t>(value) != record.value)
            ++unsaved;
    }
    return unsaved;
}
