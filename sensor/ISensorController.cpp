// The controller object: construction, destruction and the small accessors.
#define SNS_UNIT "ISensorController.cpp"

#include "ISensorController.h"

#include "LockTurnstile.h"

namespace {

constexpr int32_t kFirstCamera = 1;
constexpr int32_t kThermalCamera = 2;
constexpr int32_t kNoScheme = -1;
constexpr int32_t kAutomaticSwitching = 1;
constexpr u32 kParamLayoutVersion = 8;
// Room for the key-command table while init builds it.
constexpr u32 kKeyCmdCapacity = 150;
// Lies outside the 0 and 1 that judgeCurScheme reports, so the starting value cannot pass for
// either of them.
constexpr int32_t kNoSchedule = 255;

} // namespace

// Each controller has its own mutex, so none of them could guard a flag that they all share; the
// atomic does it instead.
std::atomic<bool> g_bShoWBeawayFalg{true};

void setshowBeawayFalg(bool p_bShow) { g_bShoWBeawayFalg = p_bShow; }

bool getshowBeawayFalg() { return g_bShoWBeawayFalg.load(); }

// The array pointers stay null until init builds the arrays. m_nKeyCmdNum starts as the room to
// allocate, 150 rows, and buildKeyCmdMap then sets it to the number of rows filled, 138.
ISensorController::ISensorController()
    : m_stSysConf(),
      m_nCameraID(kFirstCamera),
      m_pLockTurnstile(std::make_unique<LockTurnstile>()),
      m_pSensorThread(nullptr),
      m_nLastScheme(kNoScheme),
      m_nCurScheme(kNoScheme),
      m_nParamMode(kAutomaticSwitching),
      m_ppUserKeyVal(nullptr),
      m_pstKeyValTmp(nullptr),
      m_pFctKeyVal(nullptr),
      m_nKeyValSum(0),
      m_pstKeyValLPR(nullptr),
      m_pKeyCmdMap(nullptr),
      m_nVersion(kParamLayoutVersion),
      m_pVideoStreamModule(nullptr),
      m_nFlags(0),
      m_nKeyCmdNum(kKeyCmdCapacity),
      m_nLastSchedule(kNoSchedule),
      m_bLPRMode(false),
      m_bShowWDRFalg(true),
      m_bSchemeByTime(false),
      m_bSchemeByDN(false)
{
    // The thread keeps this pointer for its callback, so the controller must stay alive until the
    // thread has stopped.
    m_pSensorThread = new GThread(function<int>(this, &ISensorController::sensorThread), "SensorThread",
                                  function<int>(&GThread::emptyFun), function<int>(&GThread::emptyFun));
    // An unreadable file leaves the default machine information, which then decides as any other.
    (void)SystemInfoParser::parseMachineInfo(sensorDevicePath(kMachineInfoFile).c_str(), m_objMachineInfo);
}

ISensorController::~ISensorController()
{
    if (m_pSensorThread != nullptr) {
        // The turnstile is closed before the stop, and the thread object is deleted only after it.
        // Members are destroyed after this body, so the mutex and the turnstile still exist while
        // the worker stops.
        m_pLockTurnstile->close();
        m_pSensorThread->stop();
        delete m_pSensorThread;
    }
}

void ISensorController::setChannelID(int p_nCameraID)
{
    // Relies on the machine information the constructor read. On the double-sensor thermal device
    // an ID of 1 ends as 2, so doIaCmd talks to layer channel 1, not 0.
    m_nCameraID = p_nCameraID;
    // The double-sensor thermal camera always runs its parameters as the thermal channel.
    if (m_objMachineInfo.getDeviceType() == DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE)
        m_nCameraID = kThermalCamera;
}

void ISensorController::setVideoStreamModule(const VideoStreamModule* p_pVideoStreamModule)
{
    m_pVideoStreamModule = p_pVideoStreamModule;
}

int ISensorController::getSensorType() { return m_stSysConf.moduleConfig.nModuleId; }

bool ISensorController::getSensorStatus() { return testFlags(inited_flag); }

void ISensorController::printDebugMsg() {}

void ISensorController::setShowWDRFalg(bool p_bShow) { m_bShowWDRFalg = p_bShow; }

bool ISensorController::getShowWDRFalg(bool& out)
{
    out = m_bShowWDRFalg;
    return true;
}

void ISensorController::setShowBeawayFalg(bool p_bShow) { setshowBeawayFalg(p_bShow); }

bool ISensorController::getShowBeawayFalg(bool& out)
{
    out = getshowBeawayFalg();
    return true;
}

int ISensorController::setSensorZoomFocusParam(SensorZoomFocusParam& in)
{
    // Copies the lock's present value: if the host later changes its own object, nothing changes
    // here until it calls this again.
    m_objZoomFocusParam = in;
    return SNS_SUCCESS;
}

int ISensorController::getSensorZoomFocusParam(SensorZoomFocusParam& out)
{
    out = m_objZoomFocusParam;
    return SNS_SUCCESS;
}
