// Frames as JPEG files, through libjpeg-turbo when this program was built with it.
#pragma once

#include <string>

#include "FrameImage.h"

// False in a program built without libjpeg-turbo, where snapshot refuses a JPEG name.
bool jpegEncoderBuilt();
// The frame as baseline JPEG bytes (4:2:0, quality kJpegQuality); empty when the encoder fails
// or is not built.
constexpr int kJpegQuality = 90;
std::string encodeJpeg(const simframe::Frame& frame);
