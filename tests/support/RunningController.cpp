// A whole controller for tests, on its own device root with the simulated processor.
#include "RunningController.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "GVMutex.h"
#include "GavrelTime.h"

// Drives a controller through init and uinit against the simulated processor and gives tests
// access to its scheme arrays. start() comes before any use of controller(), which dereferences a
// pointer that is null until then and again after stop(). Array reads and writes go through
// locked(); scheme() copies under the lock, so value() and plainRecords() can search their copy
// after the lock is released. The free functions at the end filter the processor's recorded calls
// and wait for conditions.
const char kReferenceDetail[] = "(isInfrared=1)(lens=1)(iris=1)(sensorType=IMX327)(max_scheme=4)";

namespace {

constexpr size_t kSchemeFileNameSize = 256;
constexpr u32 kWindowStartHourKey = KEY_SCHEME_START_HOUR;
// Record 0 lies before the window. Records 1 to 4 hold start hour, start minute, end hour and end
// minute, under four consecutive keys.
constexpr int kWindowFirstPos = 1;
constexpr int kWindowRecords = 4;

} // namespace

RunningController::RunningController()
{
    simisp::reset();
    GavrelTime::setInstant(true);
    GVDeviceTime::unpin();
    setshowBeawayFalg(true);
}

RunningController::~RunningController()
{
    // The controller stops first, while waits are still instant and the device root still exists.
    // The clock pin and the wait mode are not part of this object, so they are put back for the
    // next test.
    stop();
    GVDeviceTime::unpin();
    GavrelTime::setInstant(false);
}

void RunningController::start() { start(Options()); }

void RunningController::start(const Options& options)
{
    m_nCameraId = options.cameraId;
    // Call stop() before starting again: this assignment destroys a controller that is still held
    // without running its uinit.
    m_pController = std::make_unique<ISensorController>();
    m_pController->setChannelID(options.cameraId);
    if (options.withVideoModule)
        m_pController->setVideoStreamModule(&m_objVideo);
    ModuleConfigure configure;
    configure.setModuleId(1);
    configure.setParameters("(sensor=IMX327)(lanes=4)(fps=30)");
    configure.setDetail(options.detail);
    m_pController->init(configure);
}

void RunningController::stop()
{
    if (!m_pController)
        return;
    m_pController->uinit();
    m_pController.reset();
}

void RunningController::stopWorker() { SensorControllerProbe::thread(controller())->stop(); }

void RunningController::locked(const std::function<void()>& fn)
{
    // The guard lives until fn has returned, so everything fn does happens under one hold of the
    // lock.
    GVMutexManager lock(SensorControllerProbe::mutex(controller()), __FILE__, __LINE__);
    fn();
}

u32 RunningController::schemeSum()
{
    u32 sum = 0;
    locked([&] { sum = SensorControllerProbe::sysConf(controller()).nSchemeSum; });
    return sum;
}

u32 RunningController::keyValSum()
{
    u32 sum = 0;
    locked([&] { sum = SensorControllerProbe::keyValSum(controller()); });
    return sum;
}

int RunningController::curScheme()
{
    int scheme = 0;
    controller().getParamScheme(scheme);
    return scheme;
}

std::vector<KeyVal> RunningController::scheme(int index)
{
    std::vector<KeyVal> records;
    locked([&] {
        KeyVal** arrays = SensorControllerProbe::userKeyVal(controller());
        const u32 count = SensorControllerProbe::keyValSum(controller());
        records.assign(arrays[index], arrays[index] + count);
    });
    return records;
}

int32_t RunningController::value(int index, u32 key)
{
    for (const KeyVal& kv : scheme(index)) {
        if (kv.key == key)
            return kv.value;
    }
    ADD_FAILURE() << "scheme " << index << " has no record of key " << key;
    return 0;
}

void RunningController::setValue(int index, u32 key, int32_t value)
{
    int found = -1;
    // The cast keeps the bit pattern, so -1 is passed as 4294967295. A negative result is taken as
    // a missing record and fails the test below.
    locked([&] { found = controller().setKeyValToCache(static_cast<u32>(index), key, static_cast<u32>(value), true); });
    EXPECT_GE(found, 0) << "scheme " << index << " has no record of key " << key;
}

void RunningController::setWindow(int index, int startHour, int startMin, int endHour, int endMin)
{
    const int32_t window[kWindowRecords] = {startHour, startMin, endHour, endMin};
    locked([&] {
        KeyVal* records = SensorControllerProbe::userKeyVal(controller())[index];
        for (int i = 0; i < kWindowRecords; ++i) {
            // A mismatch leaves only the lambda: records written in earlier rounds keep their new
            // values, and the test goes on with the failure recorded.
            ASSERT_EQ(records[kWindowFirstPos + i].key, kWindowStartHourKey + static_cast<u32>(i));
            records[kWindowFirstPos + i].value = window[i];
        }
    });
}

bool RunningController::isPlainKey(u32 key)
{
    keycmd row{};
    if (controller().findFromKeyCmdMap(SensorControllerProbe::keyCmdMap(controller()), key, row) < 0)
        return false;
    // A key that doIaCmd handles under a different command number is not plain, so a plain
    // record's key can be compared directly with the command in a recorded call.
    return row.func == &ISensorController::doIaCmd && row.ia_cmd == key;
}

std::vector<KeyVal> RunningController::plainRecords(int index)
{
    std::vector<KeyVal> plain;
    for (const KeyVal& kv : scheme(index)) {
        if (isPlainKey(kv.key))
            plain.push_back(kv);
    }
    return plain;
}

std::string RunningController::schemeFilePath(int index) const
{
    char name[kSchemeFileNameSize] = {0};
    // Index 3 gives sensor-thermal3.cfg for camera 2 and sensor3.cfg for every other camera id.
    std::snprintf(name, sizeof(name),
                  m_nCameraId == 2 ? "/mnt/mtd/code/config_file/sensor-thermal%d.cfg"
                                   : "/mnt/mtd/code/config_file/sensor%d.cfg",
                  index);
    return name;
}

std::string RunningController::schemeFileBytes(int index) const { return m_objRoot.read(schemeFilePath(index)); }

std::vector<simisp::Call> setCalls()
{
    std::vector<simisp::Call> sets;
    for (const simisp::Call& call : simisp::calls()) {
        if (call.opt == IA_CMD_OPT_SET)
            sets.push_back(call);
    }
    return sets;
}

std::vector<u32> setCallCommands()
{
    std::vector<u32> cmds;
    for (const simisp::Call& call : setCalls())
        cmds.push_back(call.cmd);
    return cmds;
}

bool eventually(const std::function<bool()>& cond, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of 0.
    while (!cond()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
