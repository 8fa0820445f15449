// System configuration: style loading into the configuration record, and the device paths.
#define SNS_UNIT "sensor.cpp"

#include "sensor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "MachineInfo.h"
#include "SensorDebug.h"
#include "SensorFile.h"

std::string sensorDeviceRoot()
{
    const char* root = std::getenv("TARVIX_ROOT");
    return root ? root : "";
}

std::string sensorDevicePath(const std::string& fixedPath) { return sensorDeviceRoot() + fixedPath; }

namespace {

// Single quotes make every character of the root literal; a quote inside is closed, escaped
// and reopened.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

} // namespace

std::string sensorRemovalCommand()
{
    const std::string root = sensorDeviceRoot();
    const std::string prefix = "rm -rf ";
    const std::string pattern = kRemovalCommand + prefix.size();
    if (root.empty())
        return kRemovalCommand;
    return prefix + shellQuoted(root) + pattern;
}

void sensorSchemeFileName(int cameraId, int scheme, char* buf, size_t size)
{
    char name[256] = {0};
    std::snprintf(name, sizeof(name), cameraId == 2 ? kThermalSchemeFileFormat : kSchemeFileFormat, scheme);
    std::snprintf(buf, size, "%s", sensorDevicePath(name).c_str());
}

namespace {

constexpr char kUnnamedText[] = "xxx";
constexpr char kSchemeCountField[] = "max_scheme";
// Schemes when the detail text names no count.
constexpr u32 kDefaultSchemeSum = 4;
// Each scheme is a parameter array and a file; a mistyped count must not allocate without end.
constexpr u32 kMaxSchemeSum = 16;
// Camera ID of the thermal channel of a dual-sensor device.
constexpr int kThermalCameraId = 2;

constexpr int kAcceptedDeviceTypes[] = {
    DeviceType::IPCAMERA,
    DeviceType::FACE_DETECT,
    DeviceType::VEHICLE_DETECT,
    DeviceType::AIMULTI_OBJECT_DETECT,
    DeviceType::IPDOME,
    DeviceType::LPR,
    DeviceType::IPP,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::FISHEYE,
    DeviceType::DOMECORE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
    DeviceType::DOMECORE_THERMAL_DEVICE,
};
constexpr char kAcceptedDeviceTypesText[] =
    "DeviceType::IPCAMERA == p_stSysConf->nDeviceType || DeviceType::FACE_DETECT == p_stSysConf->nDeviceType || "
    "DeviceType::VEHICLE_DETECT == p_stSysConf->nDeviceType || DeviceType::AIMULTI_OBJECT_DETECT == "
    "p_stSysConf->nDeviceType || DeviceType::IPDOME == p_stSysConf->nDeviceType || DeviceType::LPR == "
    "p_stSysConf->nDeviceType || DeviceType::IPP == p_stSysConf->nDeviceType || DeviceType::HUMAN_TEMPERATURE == "
    "p_stSysConf->nDeviceType || DeviceType::THERMAL_DEVICE == p_stSysConf->nDeviceType || "
    "DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == p_stSysConf->nDeviceType || DeviceType::FISHEYE == "
    "p_stSysConf->nDeviceType || DeviceType::DOMECORE == p_stSysConf->nDeviceType || "
    "DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE == p_stSysConf->nDeviceType || "
    "DeviceType::DOMECORE_THERMAL_DEVICE == p_stSysConf->nDeviceType";
constexpr char kStyleReadText[] =
    "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, getFileLen(strStyleFileName.c_str())) > 0";
constexpr char kStyleDivReadText[] =
    "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, getFileLen(strStyleDivFileName.c_str())) > 0";

// Device types served by the plain documents; every other type uses the dome documents.
constexpr int kPlainDeviceTypes[] = {
    DeviceType::IPCAMERA,
    DeviceType::LPR,
    DeviceType::FACE_DETECT,
    DeviceType::VEHICLE_DETECT,
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::IPP,
    DeviceType::AIMULTI_OBJECT_DETECT,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::FISHEYE,
};
// Device types whose thermal channel uses the thermal documents.
constexpr int kThermalDeviceTypes[] = {
    DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE,
    DeviceType::THERMAL_DEVICE,
    DeviceType::HUMAN_TEMPERATURE,
    DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE,
};

// A UI style document and its style-diversity document.
struct StyleDocuments {
    const char* style;
    const char* diversity;
};
constexpr StyleDocuments kPlainDocuments = {"Style.xml", "StyleDiversity.xml"};
constexpr StyleDocuments kDomeDocuments = {"Style_dome.xml", "StyleDiversity_dome.xml"};
constexpr StyleDocuments kThermalDocuments = {"Style_Thermal.xml", "StyleDiversity_Thermal.xml"};

template <size_t N> bool isListed(const int (&types)[N], int type)
{
    return std::find(std::begin(types), std::end(types), type) != std::end(types);
}

const StyleDocuments& styleDocumentsFor(int p_nCameraID, int nDeviceType)
{
    if (p_nCameraID == kThermalCameraId && isListed(kThermalDeviceTypes, nDeviceType))
        return kThermalDocuments;
    return isListed(kPlainDeviceTypes, nDeviceType) ? kPlainDocuments : kDomeDocuments;
}

// Copies text into a field of size bytes, cut to fit and always terminated.
template <size_t N> void copyField(char (&field)[N], const std::string& text)
{
    const size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

u32 schemeSumOf(const char* detail)
{
    SNS_REPORT_AS("initSysConf", "int initSysConf(int, const ModuleConfigure&, SysConfig*)");
    u32 nSchemeSum = kDefaultSchemeSum;
    if (getDetailFieldTou32(detail, kSchemeCountField, &nSchemeSum) != SNS_SUCCESS)
        return kDefaultSchemeSum;
    if (nSchemeSum > kMaxSchemeSum) {
        SNS_WARN("max_scheme(%u) is above %u, %u schemes are used\n", nSchemeSum, kMaxSchemeSum, kMaxSchemeSum);
        return kMaxSchemeSum;
    }
    return nSchemeSum;
}

struct FreeText {
    void operator()(char* text) const { std::free(text); }
};
using HeapText = std::unique_ptr<char, FreeText>;

// The largest style or diversity document read: the reference documents are 4 to 13 KiB, and a
// board's own stay of that order, so a far larger file is no settings document; the parser's
// time and memory on it stay bounded.
constexpr INT64 kMaxStyleDocumentBytes = 1024 * 1024;

// The whole file as a zero-filled, terminated heap text; a file that cannot be read whole is
// reported with checkText and gives what was read (nothing for a missing file), still terminated.
// A file beyond the size cap is not read: its empty text, like any text that does not parse,
// makes the merge and the documents fail.
HeapText readWholeText(const std::string& path, const char* checkText)
{
    SNS_REPORT_AS("initSysConf", "int initSysConf(int, const ModuleConfigure&, SysConfig*)");
    const INT64 file_len = getFileLen(path.c_str());
    size_t length = file_len > 0 && file_len <= kMaxStyleDocumentBytes ? static_cast<size_t>(file_len) : 0;
    HeapText text(static_cast<char*>(std::calloc(length + 1, 1)));
    if (!text) {
        length = 0;
        text.reset(static_cast<char*>(std::calloc(1, 1)));
    }
    SNS_CHECK_TEXT(text && length > 0 && loadFromFile(path.c_str(), text.get(), file_len) > 0, checkText);
    return text;
}

void copyModuleConfig(const ModuleConfigure& configure, ModuleConfig& moduleConfig)
{
    copyField(moduleConfig.szText1, kUnnamedText);
    copyField(moduleConfig.szText2, kUnnamedText);
    moduleConfig.nModuleId = configure.getModuleId();
    copyField(moduleConfig.szDetail, configure.getDetail());
    copyField(moduleConfig.szParameters, configure.getParameters());
}

int32_t machineDeviceType()
{
    SNS_REPORT_AS("initSysConf", "int initSysConf(int, const ModuleConfigure&, SysConfig*)");
    MachineInfo machineInfo;
    SNS_CHECK_TEXT(
        SystemInfoParser::parseMachineInfo(sensorDevicePath(kMachineInfoFile).c_str(), machineInfo),
        "SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/machineinfo.ini\", machineInfo)");
    return machineInfo.getDeviceType();
}

// Loads the documents of the device type and camera and leaves their merge in szUIStyle.
void loadStyle(int p_nCameraID, SysConfig* p_stSysConf)
{
    SNS_REPORT_AS("initSysConf", "int initSysConf(int, const ModuleConfigure&, SysConfig*)");
    const StyleDocuments& documents = styleDocumentsFor(p_nCameraID, p_stSysConf->nDeviceType);
    const std::string strStyleFileName = sensorDevicePath(std::string(kStyleDir) + documents.style);
    p_stSysConf->szUIStyle = readWholeText(strStyleFileName, kStyleReadText).release();
    const std::string strStyleDivFileName = sensorDevicePath(std::string(kStyleDiversityDir) + documents.diversity);
    const HeapText ui_styleDiversity = readWholeText(strStyleDivFileName, kStyleDivReadText);
    SNS_CHECK_TEXT(SNS_SUCCESS ==
                       mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity.get()),
                   "SNS_SUCCESS == mergeStyle(&p_stSysConf->moduleConfig, &p_stSysConf->szUIStyle, ui_styleDiversity)");
}

} // namespace

int initSysConf(int p_nCameraID, const ModuleConfigure& configure, SysConfig* p_stSysConf)
{
    if (!p_stSysConf)
        return -1;
    std::memset(p_stSysConf, 0, sizeof(*p_stSysConf));
    copyModuleConfig(configure, p_stSysConf->moduleConfig);
    p_stSysConf->nSchemeSum = schemeSumOf(p_stSysConf->moduleConfig.szDetail);
    p_stSysConf->nDeviceType = machineDeviceType();
    SNS_CHECK_TEXT(isListed(kAcceptedDeviceTypes, p_stSysConf->nDeviceType), kAcceptedDeviceTypesText);
    loadStyle(p_nCameraID, p_stSysConf);
    return SNS_SUCCESS;
}

void uinitSysConf(SysConfig* p_stSysConf)
{
    if (!p_stSysConf)
        return;
    if (p_stSysConf->pstUILanguage) {
        for (u32 i = 0; i < p_stSysConf->nUILanguageSum; ++i) {
            UILanguage& language = p_stSysConf->pstUILanguage[i];
            std::free(language.szCommonFile);
            std::free(language.szLanguageFile);
            language.szCommonFile = nullptr;
            language.szLanguageFile = nullptr;
        }
    }
    // Cleared, so a second release finds nothing to free.
    std::free(p_stSysConf->szUIStyle);
    p_stSysConf->szUIStyle = nullptr;
}
