// The run's controllers, kept as the camera's main process keeps them, from init to uinit.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "Json.h"

class Output;

class Channel {
public:
    // tagged: results carry "chN " in front, for runs with more than one channel. cameraId:
    // the camera ID the library runs the channel as (which names its scheme files).
    Channel(int number, int cameraId, bool tagged, Output& out);
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    ISensorController& sensor() { return m_objSensor; }
    int number() const { return m_nNumber; }
    int cameraId() const { return m_nCameraId; }

    // One result line.
    void say(const std::string& text);
    // The values of a pair text the library gave, as the run's result form asks: one
    // "name: value" line each, the pair text, or a JSON object.
    void values(const std::string& label, const std::string& pairs);
    // A JSON object of the label's command, with the channel when the run has more than one,
    // then the members.
    void sayJson(const std::string& label, const Json& members);
    Output& out() { return m_out; }
    // "label: ok" or "label: failed"; returns succeeded.
    bool ok(const std::string& label, bool succeeded);
    // "label: ok" for 0, else "label: failed (result)"; returns whether it was 0.
    bool code(const std::string& label, int result);

private:
    int m_nNumber;
    int m_nCameraId;
    bool m_bTagged;
    Output& m_out;
    ISensorController m_objSensor;
};

class Session {
public:
    // The controllers are initialised one after the other: two must not start at once.
    Session(const std::vector<int>& channels, int deviceType, const ModuleConfigure& module,
            const VideoStreamModule& video, Output& out);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    const std::vector<std::unique_ptr<Channel>>& channels() const { return m_channels; }
    // The camera channels the device has, whichever of them the run drives.
    int deviceChannels() const { return m_nDeviceChannels; }

private:
    std::vector<std::unique_ptr<Channel>> m_channels;
    int m_nDeviceChannels;
};
