// Reading scheme files and comparing them with the controller's schemes.
#include "SchemeFiles.h"

#include <fstream>

#include "KeyNames.h"
#include "Session.h"
#include "sensor.h"

namespace {

// More records than any scheme holds means the file is not to be trusted further.
constexpr size_t kMaxRecords = 4096;
constexpr size_t kPathRoom = 512;
constexpr int kNoRecord = -1;

// A key the controller has no record of does not count as different. The cached u32 is cast to
// signed first, so a saved -1 equals a cached 4294967295.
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
    std::ifstream file(path, std::ios::binary);
    std::vector<KeyVal> records;
    KeyVal record{};
    // Records are read as raw KeyVal bytes, so the struct's layout is the file's format. An
    // incomplete record at the end fails the read and is left out.
    while (records.size() < kMaxRecords && file.read(reinterpret_cast<char*>(&record), sizeof(record)))
        records.push_back(record);
    return records;
}

std::vector<KeyVal> savedRecords(const Channel& ch, int scheme) { return savedRecords(ch.cameraId(), scheme); }

std::vector<u32> unsavedKeys(ISensorController& sensor, int cameraId, int scheme)
{
    const std::vector<KeyVal> saved = savedRecords(cameraId, scheme);
    // A missing, unreadable or empty file all come here, and then every table key held for the
    // scheme counts as unsaved.
    if (saved.empty())
        return heldKeys(sensor, scheme);
    std::vector<u32> keys;
    // Goes by the file's records, so a key that only the controller holds is not listed.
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
    // With a schemeSum of 4, schemes 0 to 3 go on; anything else returns the default state, scheme
    // -1 with no keys.
    if (!sensor.getParamScheme(scheme) || scheme < 0 || static_cast<u32>(scheme) >= schemeSum)
        return state;
    state.scheme = scheme;
    state.keys = unsavedKeys(sensor, cameraId, scheme);
    return state;
}
