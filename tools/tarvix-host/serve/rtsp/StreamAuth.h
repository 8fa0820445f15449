// The stream's digest authentication, following the users as they are now: each request that
// must be authenticated first reads them again, so a user added or removed while serve runs is
// let in or kept out from the next request on, as the ONVIF services and the snapshot do.
#pragma once

#include <gst/rtsp-server/rtsp-auth.h>

#include "RtspStream.h"

namespace rtsp {

// A new authentication (digest only, the realm's) whose users are users(); the caller owns it.
// Every user gets the token of role.
GstRTSPAuth* newStreamAuth(StreamUsers users, const char* realm, const char* role);

} // namespace rtsp
