// The JPEG encoder of a program built without libjpeg-turbo: none.
#include "FrameJpeg.h"

bool jpegEncoderBuilt() { return false; }

std::string encodeJpeg(const simframe::Frame&) { return {}; }
