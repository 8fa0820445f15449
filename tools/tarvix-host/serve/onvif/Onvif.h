// The ONVIF services of the settings server: SOAP 1.2 over HTTP POST under /onvif/.
#pragma once

#include <string>

#include "HttpRequest.h"
#include "Routes.h"

namespace onvif {

bool isOnvifPath(const std::string& path);

// The SOAP answer to a request on an ONVIF path: the operation's, or a SOAP fault (nothing
// applied) for a body that is no SOAP 1.2 request, an unknown operation, a missing or refused
// UsernameToken, or arguments out of range; 405 for another method than POST.
Reply answerOnvif(ServedCamera& camera, const HttpRequest& request);

struct SoapAnswer;
// The HTTP reply that carries a SOAP answer.
Reply soapHttpReply(const SoapAnswer& answer);
// Whether the camera serves its stream: built with one, and listening (a port taken leaves it
// without). Every answer that tells of streaming asks this.
bool streams(const ServedCamera& camera);

} // namespace onvif
