/// \file
/// Diagnostics: message classes gated by the debug control file, and the failed-check report.
#pragma once

#include <atomic>
#include <cstdint>

/// The debug level: the first line of the debug control file (mnt/mtd/sign/Debug.sign under the
/// device root), 1 when the file is missing. Failed checks are written at level 0 or more,
/// warnings above 3, debug and error messages above 5, info above 6. Re-read before every
/// message; atomic, any thread may read it.
extern std::atomic<int32_t> g_nDebugLevel;
/// The assertion switch: the control file's second line non-zero. While on, a failed check ends
/// the process. Re-read with g_nDebugLevel.
extern std::atomic<bool> g_bEnAssert;

/// Re-reads the debug control file into g_nDebugLevel and g_bEnAssert. No lock; safe from any
/// thread.
void updateDebugLevel();

/// The message classes, each with its level threshold.
enum class SnsMsgClass {
    Assert, ///< a failed check: at level 0 or more, also to the error log
    Warn,   ///< a warning: above level 3, also to the error log
    Debug,  ///< above level 5
    Error,  ///< above level 5
    Info,   ///< above level 6
    Print   ///< a message without a header line, above level 5
};

/// One message of the class to standard output, with its colour and header (tag, file,
/// function, line), written when the level allows it; failed checks and warnings also appended
/// to the error log (mnt/mtd/log/SensorError.log under the device root). Re-reads the control
/// file first. fmt is always one of the system's own format strings; outside text goes in as
/// an argument. Safe from any thread (a message is written whole).
void snsMessage(SnsMsgClass cls, const char* file, const char* func, int line, int colour, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));

/// Reports a failed check (condition text, then the optional extra message, on the console in
/// red and in the error log with the tag "[sensor assert]") and ends the process when
/// assertions are switched on. Returns false, the value of the failed condition.
bool snsFailedCheck(const char* file, const char* func, const char* signature, int line, const char* condition,
                    const char* extraFmt, ...) __attribute__((format(printf, 6, 7)));

/// \cond INTERNAL
// A step that an operation hands to a helper still reports under the operation's name: the helper
// begins with SNS_REPORT_AS("init", "bool ISensorController::init(const ModuleConfigure&)"), whose
// locals hide these two.
constexpr const char* snsReportedFunction = nullptr;
constexpr const char* snsReportedSignature = nullptr;
#define SNS_REPORT_AS(function, signature)                  \
    constexpr const char* snsReportedFunction = function;   \
    constexpr const char* snsReportedSignature = signature; \
    (void)snsReportedFunction;                              \
    (void)snsReportedSignature
#define SNS_FUNCTION (snsReportedFunction ? snsReportedFunction : __FUNCTION__)
#define SNS_SIGNATURE (snsReportedSignature ? snsReportedSignature : __PRETTY_FUNCTION__)

// Each source file defines SNS_UNIT, the source name shown in message headers.
#define SNS_MSG(cls, colour, ...) snsMessage(cls, SNS_UNIT, SNS_FUNCTION, __LINE__, colour, __VA_ARGS__)
#define SNS_DBG(...) SNS_MSG(SnsMsgClass::Debug, 0, __VA_ARGS__)
#define SNS_DBG_C(colour, ...) SNS_MSG(SnsMsgClass::Debug, colour, __VA_ARGS__)
#define SNS_WARN(...) SNS_MSG(SnsMsgClass::Warn, 0, __VA_ARGS__)
#define SNS_ERR(...) SNS_MSG(SnsMsgClass::Error, 0, __VA_ARGS__)
#define SNS_INFO(...) SNS_MSG(SnsMsgClass::Info, 0, __VA_ARGS__)
#define SNS_PRINT(...) SNS_MSG(SnsMsgClass::Print, 0, __VA_ARGS__)

// The check evaluates to whether cond held, so a site may return on failure.
#define SNS_CHECK_TEXT_MSG(cond, text, ...) \
    ((cond) ? true : snsFailedCheck(SNS_UNIT, SNS_FUNCTION, SNS_SIGNATURE, __LINE__, text, __VA_ARGS__))
#define SNS_CHECK_TEXT(cond, text) SNS_CHECK_TEXT_MSG(cond, text, nullptr)
#define SNS_CHECK_MSG(cond, ...) SNS_CHECK_TEXT_MSG(cond, #cond, __VA_ARGS__)
#define SNS_CHECK(cond) SNS_CHECK_TEXT_MSG(cond, #cond, nullptr)
/// \endcond
