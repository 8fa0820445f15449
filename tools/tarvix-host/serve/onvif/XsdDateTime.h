// xs:dateTime as an instant: the lexical forms XML Schema allows, with or without fractional
// seconds, and a zone of "Z" or an offset "+hh:mm" / "-hh:mm".
#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace onvif {

// Seconds since the epoch (fractions dropped) of "YYYY-MM-DDThh:mm:ss[.s+][Z|(+|-)hh:mm]"; a time
// without a zone is read as UTC, the camera's clock. "24:00:00" is the next day's start. Nothing
// for any other text or an impossible date.
std::optional<std::time_t> readXsdDateTime(const std::string& text);

} // namespace onvif

namespace onvif {

// Whole seconds of an xs:duration of days, hours, minutes and seconds ("PT60S", "PT1M30.5S",
// "P1DT2H"); nothing for a negative one, one with years or months (no fixed length), or any other text.
std::optional<std::time_t> readXsdDuration(const std::string& text);

} // namespace onvif
