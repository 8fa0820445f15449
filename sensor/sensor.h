/// \file
/// System configuration: the configuration record, style loading, and the device paths under
/// the device root `TARVIX_ROOT`.
#pragma once

#include <cstdint>
#include <string>

#include "ModuleConfigure.h"
#include "SensorKeyVal.h"

/// The controller's copy of the host's module configuration.
struct ModuleConfig {
    int32_t nModuleId;      ///< the module identifier (getSensorType)
    char szText1[32];       ///< "xxx"; not read
    char szText2[10];       ///< "xxx"; not read
    char szParameters[256]; ///< the module's parameters text, terminated (cut to fit)
    char szDetail[512];     ///< the module's detail text "(name=value)...", terminated (cut to fit)
};

/// One entry of the UI language table (the system ships none).
struct UILanguage {
    int32_t nLanguageId;  ///< the language's identifier
    char szLabel[32];     ///< its label; not read
    char* szLanguageFile; ///< its language text (malloc'd, owned by the entry)
    char* szCommonFile;   ///< its common text (malloc'd, owned by the entry)
};

/// The controller's configuration record, filled by initSysConf and released by uinitSysConf.
struct SysConfig {
    ModuleConfig moduleConfig; ///< the module configuration
    u32 nSchemeSum;            ///< the number of user schemes (detail field "max_scheme", 4 without it)
    u32 nUILanguageSum;        ///< entries of pstUILanguage
    UILanguage* pstUILanguage; ///< the UI language table (owned), null as the system ships
    char* szUIStyle;           ///< the merged UI style text (malloc'd, terminated, owned)
    int32_t nDeviceType;       ///< the machine information's device type
};

/// Fills *p_stSysConf (cleared first) from the module configuration (copied; it need not live
/// beyond the call), the machine information file and the style and style-diversity documents
/// of the device type and camera (2: the thermal documents), which it merges (mergeStyle).
/// SNS_SUCCESS, or -1 when p_stSysConf is null; every other failure is a failed check.
/// No lock: the controller calls it from init.
int initSysConf(int p_nCameraID, const ModuleConfigure& configure, SysConfig* p_stSysConf);
/// Releases the texts that initSysConf allocated and nulls their pointers; a second call finds
/// nothing to release. A null p_stSysConf does nothing.
void uinitSysConf(SysConfig* p_stSysConf);

// The system's fixed device paths, each put under the device root when used.
/// Scheme file of camera 1, %d the scheme index.
constexpr char kSchemeFileFormat[] = "/mnt/mtd/code/config_file/sensor%d.cfg";
/// Scheme file of camera 2 (the thermal channel), %d the scheme index.
constexpr char kThermalSchemeFileFormat[] = "/mnt/mtd/code/config_file/sensor-thermal%d.cfg";
/// The layout version file, shared by both channels.
constexpr char kVersionFile[] = "/mnt/mtd/code/config_file/snsversion.cfg";
/// The machine information, read only.
constexpr char kMachineInfoFile[] = "/mnt/mtd/code/factory_setting/machineinfo.ini";
/// The host's module configuration, read only (by resetParameters at a debug level above 5).
constexpr char kModuleConfigFile[] = "/hd1/moduleConfig/moduleConfig.xml";
/// Directory of the UI style documents, read only.
constexpr char kStyleDir[] = "/hd1/moduleConfig/sensorConfig/style/";
/// Directory of the style-diversity documents, read only.
constexpr char kStyleDiversityDir[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
/// The merged style, written and read back by mergeStyle; shared by both channels.
constexpr char kMergeStyleFile[] = "/tmp/merge_style.xml";
/// The debug control file: debug level and assertion switch, read before every message.
constexpr char kDebugSignFile[] = "/mnt/mtd/sign/Debug.sign";
/// The error log: failed checks and warnings are appended.
constexpr char kErrorLogFile[] = "/mnt/mtd/log/SensorError.log";
/// The removal command of init (on a version change) and resetParameters: every scheme file.
constexpr char kRemovalCommand[] = "rm -rf /mnt/mtd/code/config*/sensor*";

/// The device root: the value of the environment variable `TARVIX_ROOT`, read each time a path
/// is built (so it may change between calls); "" when unset, as on a camera, where the fixed
/// paths are used as they are. Thread-safe as long as no thread changes the environment.
std::string sensorDeviceRoot();
/// fixedPath under the device root.
std::string sensorDevicePath(const std::string& fixedPath);
/// The removal command for the device root, with the root shell-quoted (kRemovalCommand
/// itself without a root).
std::string sensorRemovalCommand();
/// The scheme file of a scheme for the camera (the thermal names on camera 2), under the
/// device root, into buf of size bytes (cut to fit, terminated).
void sensorSchemeFileName(int cameraId, int scheme, char* buf, size_t size);
