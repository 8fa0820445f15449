// Reads and sets a controller's private state in tests.
#pragma once

#include "ISensorController.h"

// Opens the private members of ISensorController to tests through static functions that hold no
// state of their own. Accessors that return a reference let a fixture replace a value or pointer
// as well as read it, which is how hand-made arrays are installed without init. The accessors take
// no lock themselves, so while the worker runs, a test holds mutex() around its use of shared
// state. The remaining functions forward to private methods, so tests can run single steps
// directly.
struct SensorControllerProbe {
    static SysConfig& sysConf(ISensorController& c) { return c.m_stSysConf; }
    static int32_t& cameraId(ISensorController& c) { return c.m_nCameraID; }
    static GVMutex& mutex(ISensorController& c) { return c.m_objMutex; }
    // Returned by value: a caller can act on the thread, but cannot replace the controller's
    // pointer.
    static GThread* thread(ISensorController& c) { return c.m_pSensorThread; }
    static int32_t& lastScheme(ISensorController& c) { return c.m_nLastScheme; }
    static int32_t& curScheme(ISensorController& c) { return c.m_nCurScheme; }
    static int32_t& paramMode(ISensorController& c) { return c.m_nParamMode; }
    // A reference to the table pointer itself, indexed first by scheme and then by record;
    // assigning to it switches all schemes at once.
    static KeyVal**& userKeyVal(ISensorController& c) { return c.m_ppUserKeyVal; }
    static KeyVal*& keyValTmp(ISensorController& c) { return c.m_pstKeyValTmp; }
    static KeyVal*& fctKeyVal(ISensorController& c) { return c.m_pFctKeyVal; }
    static u32& keyValSum(ISensorController& c) { return c.m_nKeyValSum; }
    static KeyVal*& keyValLPR(ISensorController& c) { return c.m_pstKeyValLPR; }
    static keycmd*& keyCmdMap(ISensorController& c) { return c.m_pKeyCmdMap; }
    static u32& version(ISensorController& c) { return c.m_nVersion; }
    static const VideoStreamModule*& videoModule(ISensorController& c) { return c.m_pVideoStreamModule; }
    static MachineInfo& machineInfo(ISensorController& c) { return c.m_objMachineInfo; }
    // A snapshot, not a reference: changes go through setFlags and clearFlags.
    static u32 flags(ISensorController& c) { return c.m_nFlags.load(); }
    static void setFlags(ISensorController& c, u32 mask) { c.setFlags(mask); }
    static void clearFlags(ISensorController& c, u32 mask) { c.clearFlags(mask); }
    static u32& keyCmdNum(ISensorController& c) { return c.m_nKeyCmdNum; }
    static int32_t& lastSchedule(ISensorController& c) { return c.m_nLastSchedule; }
    static bool& lprMode(ISensorController& c) { return c.m_bLPRMode; }
    static bool& showWdr(ISensorController& c) { return c.m_bShowWDRFalg; }
    static bool& schemeByTime(ISensorController& c) { return c.m_bSchemeByTime; }
    static bool& schemeByDN(ISensorController& c) { return c.m_bSchemeByDN; }
    static SensorZoomFocusParam& zoomFocus(ISensorController& c) { return c.m_objZoomFocusParam; }
    static void runSchemeRules(ISensorController& c) { c.runSchemeRules(); }
    // Parameter path helpers.
    static void buildKeyCmdMap(ISensorController& c) { c.buildKeyCmdMap(); }
};
