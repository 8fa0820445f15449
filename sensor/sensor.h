// System configuration: the configuration record, style loading, and the device paths.
#pragma once

#include <cstdint>
#include <string>

#include "ModuleConfigure.h"
#include "SensorKeyVal.h"

struct ModuleConfig {
    int32_t nModuleId;
    char szText1[32];
    char szText2[10];
    char szParameters[256];
    char szDetail[512];
};

struct UILanguage {
    int32_t nLanguageId;
    char szLabel[32];
    char* szLanguageFile;
    char* szCommonFile;
};

struct SysConfig {
    ModuleConfig moduleConfig;
    u32 nSchemeSum;
    u32 nUILanguageSum;
    UILanguage* pstUILanguage;
    char* szUIStyle; // merged UI style, heap, terminated
    int32_t nDeviceType;
};

// Fills *p_stSysConf from the module configuration, the machine information and the style
// documents of the device type and camera; always SNS_SUCCESS, failures are reported.
int initSysConf(int p_nCameraID, const ModuleConfigure& configure, SysConfig* p_stSysConf);
// Releases what initSysConf allocated.
void uinitSysConf(SysConfig* p_stSysConf);

// The system's fixed device paths.
constexpr char kSchemeFileFormat[] = "/mnt/mtd/code/config_file/sensor%d.cfg";
constexpr char kThermalSchemeFileFormat[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
constexpr char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
constexpr char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
constexpr char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";
constexpr char kStyleDir[] = "/hd1/moduleConfig/sensorConfig/style/";
constexpr char kStyleDiversityDir[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
constexpr char kMergeStyleFile[] = "/tmp/merge_style.xml";
constexpr char kDebugSignFile[] = "/mnt/mtd/sign/Debug.sign";
constexpr char kErrorLogFile[] = "/mnt/mtd/log/SensorError.log";
constexpr char kRemovalCommand[] = "rm -rf /mnt/mtd/code/config*/sensor*";

// The device root: the environment variable TARVIX_ROOT, read each time a path is built;
// empty on a camera, where the fixed paths are used as they are.
std::string sensorDeviceRoot();
// fixedPath under the device root.
std::string sensorDevicePath(const std::string& fixedPath);
// The removal command for the device root, with the root shell-quoted.
std::string sensorRemovalCommand();
// The scheme file of a scheme for the camera (the thermal names on camera 2), under the
// device root, into a buffer of size bytes.
void sensorSchemeFileName(int cameraId, int scheme, char* buf, size_t size);
