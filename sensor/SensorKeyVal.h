/// \file
/// Parameter records and their text forms (pair text, id list), and correction by the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ia_ioctrl.h"

/// The 64-bit signed integer of the interfaces (file lengths).
typedef int64_t INT64;

/// The success result (0) of every int operation.
#define SNS_SUCCESS 0

/// One parameter; also the on-disk record of the scheme files (little-endian, no padding).
struct KeyVal {
    u32 key;       ///< the parameter key (SensorKey)
    int32_t value; ///< its value
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is an 8-byte file record");
static_assert(offsetof(KeyVal, value) == 4, "KeyVal has no padding");

/// Appends the pair text "(%d,%d)" of each of the n records to out, back to back; nothing when
/// arr is null. Thread-safe (touches only its arguments).
void keyval_st2str(std::string& out, KeyVal* arr, u32 n);

/// Reads the pair text "(34,60)(2337,50)" into out[0..] and sets *count to the number of records,
/// never more than capacity: pairs beyond it are ignored. A pair that lacks a number repeats the
/// previous pair's; reading stops at a "(" without a ")" after it. With a null out, *count is 0;
/// with a null count nothing happens. Thread-safe.
void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity);

/// A number in a text as the system reads numbers from the host, files and documents: leading
/// blanks and a sign allowed, up to the first non-digit, 0 without digits; beyond 32 bits it
/// saturates. For library-internal use (not exported).
int32_t sensorDecimal(const char* text);

/// Lets the layer correct, in place, the value of every dynamic parameter of the array: asks
/// ia_ioctrl_v2 on channel p_nChannel_id (camera ID - 1) for its dynamic commands and sends each
/// one's first record with IA_CMD_OPT_CORRECT_PARAM. Always SNS_SUCCESS; a null array, a failed
/// layer call and a listed command without a record are failed checks (reported). No lock: the
/// caller serialises access to the array.
int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValSum);
