/// \file
/// Host machine information: the factory "key=value" file with DeviceType, HardwareModel and
/// HardwareCode, its parser, and the device type holder.
#pragma once

#include <string>

/// The machine information: device type 0 and empty texts until parsed.
class MachineInfo {
public:
    /// The device type (DeviceType).
    int getDeviceType() const { return m_nDeviceType; }
    /// The hardware model text.
    const std::string& getHardwareModel() const { return m_strHardwareModel; }
    /// The hardware code text.
    const std::string& getHardwareCode() const { return m_strHardwareCode; }

    /// Sets the device type.
    void setDeviceType(int type) { m_nDeviceType = type; }
    /// Sets the hardware model.
    void setHardwareModel(const std::string& model) { m_strHardwareModel = model; }
    /// Sets the hardware code.
    void setHardwareCode(const std::string& code) { m_strHardwareCode = code; }

private:
    int m_nDeviceType = 0;
    std::string m_strHardwareModel;
    std::string m_strHardwareCode;
};

/// The parser of the machine information file.
class SystemInfoParser {
public:
    /// Reads the "key=value" lines of path into info. True when the file was read; keys it lacks
    /// keep their values in info. Thread-safe.
    static bool parseMachineInfo(const char* path, MachineInfo& info);
};

/// A device type holder, and the device types the system knows.
class DeviceType {
public:
    /// The device types.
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

    /// Sets the device type.
    void setDeviceTypeId(int id) { m_nId = id; }
    /// The device type; 0 until set.
    int getDeviceTypeId() const { return m_nId; }

private:
    int m_nId = 0;
};
