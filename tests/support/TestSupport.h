// Test helpers: a private device root per test, a recording video-stream module, file bytes.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "SensorKeyVal.h"
#include "VideoStreamModule.h"

// A fresh temporary directory that TARVIX_ROOT points at for the object's life, holding a copy
// of the repository's reference device tree (unless asked for an empty root) and the
// directories the system writes to. Removed, and TARVIX_ROOT unset, on destruction.
class DeviceRoot {
public:
    explicit DeviceRoot(bool withReferenceTree = true);
    ~DeviceRoot();
    DeviceRoot(const DeviceRoot&) = delete;
    DeviceRoot& operator=(const DeviceRoot&) = delete;

    const std::string& path() const { return m_strPath; }
    // A fixed device path ("/mnt/mtd/...") inside this root.
    std::string file(const std::string& fixedPath) const;
    bool exists(const std::string& fixedPath) const;
    std::string read(const std::string& fixedPath) const;
    void write(const std::string& fixedPath, const std::string& bytes) const;
    void remove(const std::string& fixedPath) const;
    // The debug control file's content ("6\n1\n" ...); removeDebugSign returns to level 1.
    void setDebugSign(const std::string& content) const { write("/mnt/mtd/sign/Debug.sign", content); }
    void removeDebugSign() const { remove("/mnt/mtd/sign/Debug.sign"); }
    // The machine information file with these three keys.
    void setMachineInfo(int deviceType, const std::string& model = "Hi3516CV500", const std::string& code = "C1") const;

private:
    std::string m_strPath;
};

// The simulated processor back at power-on and the "beaway" setting not offered: the state the
// style tests start from and leave behind.
void resetProcessorAndOffers();

// The text as the document printer renders it after a parse (empty for a text that does not parse).
std::string reprinted(const std::string& text);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
// Every regular file under a directory with its bytes, by path.
std::map<std::string, std::string> filesUnder(const std::string& dir);
// The lines of a text, without their line ends.
std::vector<std::string> textLines(const std::string& text);
// Records as a scheme file holds them, and back.
std::string keyValBytes(const std::vector<KeyVal>& records);
std::vector<KeyVal> keyValsOf(const std::string& bytes);

struct Notification {
    int channel;
    int key;
    int value;
    bool operator==(const Notification& o) const { return channel == o.channel && key == o.key && value == o.value; }
};

// A video-stream module that records every notification and answers with a chosen result.
class RecordingVideoModule : public VideoStreamModule {
public:
    int getStreamParams(std::vector<AVStreamParam>& list) const override;
    int notifySensorParam(int channel, int key, int value) const override;

    void addStream(int frameRate, int encoderType = 0, int height = 1080);
    // Notifications of key (any key when key is -1) answer result from now on.
    void failKey(int key, int result);
    std::vector<Notification> notifications() const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<AVStreamParam> m_streams;
    mutable std::vector<Notification> m_notes;
    int m_nFailKey = 0;
    int m_nFailResult = 0;
    bool m_bFailing = false;
};

// Everything printed to standard output while it lives (a line-buffered capture of fd 1).
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;
    // Stops capturing (once) and returns the text.
    std::string text();

private:
    int m_nSavedFd;
    std::string m_strFile;
    bool m_bDone = false;
    std::string m_strText;
};
