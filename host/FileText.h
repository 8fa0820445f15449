// Whole small text files of the host stand-ins (machine information, module configuration).
#pragma once

#include <cstddef>
#include <string>

// The whole file at path into text; false when it is no regular file, cannot be read whole or
// holds more than maxBytes (then nothing of it is read).
bool readFileText(const char* path, size_t maxBytes, std::string& text);
