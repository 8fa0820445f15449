// Host log-file writer: appends tagged entries to a size-limited, rotated log.
#pragma once

#include <string>

class GVLogger {
public:
    GVLogger() = default;
    GVLogger(const GVLogger&) = delete;
    GVLogger& operator=(const GVLogger&) = delete;

    // maxBytes: size after which the file is rotated; keepFiles: rotated copies kept (path.1 ...).
    bool init(const char* path, int maxBytes, int keepFiles);
    // Appends "tag text", adding a line end when the text has none. False when not initialised
    // or the file cannot be written.
    bool writeLog(const char* tag, const char* text);

private:
    void rotateIfFull();

    std::string m_strPath;
    int m_nMaxBytes = 0;
    int m_nKeepFiles = 0;
};
