// The page's view of schemes and tuning files: two schemes side by side, the tuning file to
// download, and one uploaded, read and applied as import does.
#pragma once

#include "Routes.h"

// GET /api/schemes/compare?a=S&b=S (S a scheme number or "factory").
Reply compareSchemes(ServedCamera& camera, const HttpRequest& request);
// GET /api/tuning: the text export writes.
Reply tuningDownload(ServedCamera& camera, const HttpRequest& request);
// POST /api/tuning: checked whole first, then applied and saved all-or-nothing.
Reply tuningUpload(ServedCamera& camera, const HttpRequest& request);
