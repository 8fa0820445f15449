// Diagnostics: message classes gated by the debug control file, and the failed-check report.
#pragma once

#include <atomic>
#include <cstdint>

// Re-read from the control file before every message; any thread may read them.
extern std::atomic<int32_t> g_nDebugLevel;
extern std::atomic<bool> g_bEnAssert;

// Re-reads the debug control file into g_nDebugLevel and g_bEnAssert.
void updateDebugLevel();

enum class SnsMsgClass { Assert, Warn, Debug, Error, Info, Print };

// One message of the class, written when the level allows it. fmt is always one of the
// system's own format strings; outside text goes in as an argument.
void snsMessage(SnsMsgClass cls, const char* file, const char* func, int line, int colour, const char* fmt, ...)
    __attribute__((format(printf, 6, 7)));

// Reports a failed check (condition text, then the optional extra message) and ends the
// process when assertions are switched on. Returns false, the value of the failed condition.
bool snsFailedCheck(const char* file, const char* func, const char* signature, int line, const char* condition,
                    const char* extraFmt, ...) __attribute__((format(printf, 6, 7)));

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
