// Parameter records and their text forms (pair text, id list), and correction by the layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ia_ioctrl.h"

typedef int64_t INT64;

#define SNS_SUCCESS 0

// One parameter; also the on-disk record of the scheme files (little-endian, no padding).
struct KeyVal {
    u32 key;
    int32_t value;
};
static_assert(sizeof(KeyVal) == 8, "KeyVal is an 8-byte file record");
static_assert(offsetof(KeyVal, value) == 4, "KeyVal has no padding");

// Appends "(%d,%d)" for each of the n records to out, back to back.
void keyval_st2str(std::string& out, KeyVal* arr, u32 n);

// Reads the pairs of text into out[0..] and sets *count to their number, never more than
// capacity: pairs beyond it are ignored.
void keyval_str2st(const std::string& text, KeyVal* out, u32* count, u32 capacity);

// A number in a text as the system reads numbers from the host, files and documents: leading
// blanks and a sign allowed, up to the first non-digit, 0 without digits; beyond 32 bits it
// saturates. For library-internal use.
int32_t sensorDecimal(const char* text);

// Lets the layer correct, in place, the value of every dynamic parameter of the array.
// Always SNS_SUCCESS; failures are reported.
int keyval_correct(int p_nChannel_id, KeyVal* p_pKeyval, u32 p_nKeyValSum);
