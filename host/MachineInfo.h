// Host machine information: the factory "key=value" file with DeviceType, HardwareModel and
// HardwareCode, its parser, and the device type holder.
#pragma once

#include <string>

class MachineInfo {
public:
    int getDeviceType() const { return m_nDeviceType; }
    const std::string& getHardwareModel() const { return m_strHardwareModel; }
    const std::string& getHardwareCode() const { return m_strHardwareCode; }

    void setDeviceType(int type) { m_nDeviceType = type; }
    void setHardwareModel(const std::string& model) { m_strHardwareModel = model; }
    void setHardwareCode(const std::string& code) { m_strHardwareCode = code; }

private:
    int m_nDeviceType = 0;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

class SystemInfoParser {
public:
    // True when the file was read; keys it lacks keep their values in info.
    static bool parseMachineInfo(const char* path, MachineInfo& info);
};

class DeviceType {
public:
    enum : int {
        IPCAMERA = 1,
        IPDOME = 4,
        LPR = 8,
        FACE_DETECT = 9,
        VEHICLE_DETECT = 11,
        THERMAL_DOUBLE_SENSOR_DEVICE = 13,
        THERMAL_DEVICE = 14,
        IPP = 15,
        AIMULTI_OBJECT_DETECT = 16,
        HUMAN_TEMPERATURE = 17,
        FISHEYE = 18,
        THERMAL_DOUBLE_SENSOR_DOME_DEVICE = 19,
        DOMECORE_THERMAL_DEVICE = 20,
        DOMECORE = 104,
    };

    void setDeviceTypeId(int id) { m_nId = id; }
    int getDeviceTypeId() const { return m_nId; }

private:
    int m_nId = 0;
};
