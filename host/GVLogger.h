/// \file
/// Host log-file writer: appends tagged entries to a size-limited, rotated log.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

/// One log file.
class GVLogger {
public:
    /// Not initialised: writeLog fails until init.
    GVLogger() = default;
    GVLogger(const GVLogger&) = delete;
    GVLogger& operator=(const GVLogger&) = delete;

    /// Sets the log's path (not opened yet); maxBytes: size after which the file is rotated;
    /// keepFiles: rotated copies kept (path.1 ...). False, nothing set, for an empty path,
    /// maxBytes of 0 or less or a negative keepFiles.
    bool init(const char* path, int maxBytes, int keepFiles);
    /// Appends "tag text", adding a line end when the text has none. False when not initialised
    /// or the file cannot be written. Safe to call from several threads (its own mutex).
    bool writeLog(const char* tag, const char* text);

private:
    // Rotates when appending entryBytes would take the file past m_nMaxBytes.
    void rotateIfFull(size_t entryBytes);

    std::mutex m_mutex;
    std::string m_strPath;
    int m_nMaxBytes = 0;
    int m_nKeepFiles = 0;
};
