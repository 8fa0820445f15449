/// \file
/// Host video-stream module interface and its stream description.
#pragma once

#include <vector>

/// One video stream, as the module lists it; all 0 until set.
class AVStreamParam {
public:
    /// Frames per second (50 or 60 leaves no room for wide dynamic range).
    int getFrameRate() const { return m_nFrameRate; }
    /// The encoder type, the host's number.
    int getVideoEncoderType() const { return m_nVideoEncoderType; }
    /// The picture height in lines.
    int getVideoHeight() const { return m_nVideoHeight; }

    /// Sets the frame rate.
    void setFrameRate(int rate) { m_nFrameRate = rate; }
    /// Sets the encoder type.
    void setVideoEncoderType(int type) { m_nVideoEncoderType = type; }
    /// Sets the picture height.
    void setVideoHeight(int height) { m_nVideoHeight = height; }

private:
    int m_nFrameRate = 0;
    int m_nVideoEncoderType = 0;
    int m_nVideoHeight = 0;
};

/// The host's video-stream module; the host (or a test) derives from this. Both operations are
/// called from host threads and from the controller's worker thread, so they must be
/// thread-safe. The controller does not own the module (ISensorController::setVideoStreamModule).
class VideoStreamModule {
public:
    /// Destroys the module.
    virtual ~VideoStreamModule() = default;
    /// Fills list with one entry per video stream; returns 0 on success. Called by init.
    virtual int getStreamParams(std::vector<AVStreamParam>& list) const = 0;
    /// Tells the pipeline that a setting of the channel changed; 0 when the module accepted it.
    virtual int notifySensorParam(int channel, int key, int value) const = 0;
};
