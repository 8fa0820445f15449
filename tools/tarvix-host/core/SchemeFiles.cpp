// Reading scheme files and comparing them with the controller's schemes.
#include "SchemeFiles.h"

#include <cstring>
#include <vector>

#include "GuardedFile.h"
#include "KeyNames.h"
#include "Session.h"
#include "sensor.h"

namespace {

// A file of more records than any scheme holds is not read.
constexpr size_t kMaxRecords = 4096;
constexpr size_t kPathRoom = 512;
constexpr int kNoRecord = -1;

bool differs(ISensorController& sensor, int scheme, const KeyVal& record)
{
    u32 value = 0;
    return sensor.getKeyValFromCache(static_cast<u32>(scheme), record.key, value) != kNoRecord &&
           static_cast<int32_t>(value) != record.value;
}

// Every table key the controller holds for the scheme.
std::vector<u32> heldKeys(ISensorController& sensor, int scheme)
{
    std::vector<u32> keys;
    for (const KeyRow& row : keyRows()) {
        u32 value = 0;
        if (sensor.getKeyValFromCache(static_cast<u32>(scheme), row.key, value) != kNoRecord)
            keys.push_back(row.key);
    }
    return keys;
}

} // namespace

std::vector<KeyVal> savedRecords(int cameraId, int scheme)
{
    char path[kPathRoom];
    sensorSchemeFileName(cameraId, scheme, path, sizeof(path));
    std::string problem;
    const std::string bytes =
        guarded::readFile(path, kMaxRecords * sizeof(KeyVal), guarded::Links::Refuse, problem).value_or("");
    std::vector<KeyVal> records(bytes.size() / sizeof(KeyVal));
    std::memcpy(records.data(), bytes.data(), records.size() * sizeof(KeyVal));
    return records;
}

std::vector<KeyVal> savedRecords(const Channel& ch, int scheme) { return savedRecords(ch.cameraId(), scheme); }

std::vector<u32> unsavedKeys(ISensorController& sensor, int cameraId, int scheme)
{
    const std::vector<KeyVal> saved = savedRecords(cameraId, scheme);
    if (saved.empty())
        return heldKeys(sensor, scheme);
    std::vector<u32> keys;
    for (const KeyVal& record : saved) {
        if (differs(sensor, scheme, record))
            keys.push_back(record.key);
    }
    return keys;
}

UnsavedState currentUnsaved(ISensorController& sensor, int cameraId, u32 schemeSum)
{
    UnsavedState state;
    int scheme = -1;
    if (!sensor.getParamScheme(scheme) || scheme < 0 || static_cast<u32>(scheme) >= schemeSum)
        return state;
    state.scheme = scheme;
    state.keys = unsavedKeys(sensor, cameraId, scheme);
    return state;
}
