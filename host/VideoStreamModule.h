// Host video-stream module interface and its stream description.
#pragma once

#include <vector>

class AVStreamParam {
public:
    int getFrameRate() const { return m_nFrameRate; }
    int getVideoEncoderType() const { return m_nVideoEncoderType; }
    int getVideoHeight() const { return m_nVideoHeight; }

    void setFrameRate(int rate) { m_nFrameRate = rate; }
    void setVideoEncoderType(int type) { m_nVideoEncoderType = type; }
    void setVideoHeight(int height) { m_nVideoHeight = height; }

private:
    int m_nFrameRate = 0;
    int m_nVideoEncoderType = 0;
    int m_nVideoHeight = 0;
};

// The host (or a test) derives from this. Both operations are called from host threads and
// from the controller's worker thread.
class VideoStreamModule {
public:
    virtual ~VideoStreamModule() = default;
    // Fills list with one entry per video stream; returns 0 on success.
    virtual int getStreamParams(std::vector<AVStreamParam>& list) const = 0;
    // Tells the pipeline that a setting changed; 0 when the module accepted it.
    virtual int notifySensorParam(int channel, int key, int value) const = 0;
};
