// What the routes answer with: the statuses, the content types and a reply of one line of text.
#pragma once

#include <string>

#include "Routes.h"

constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kForbidden = 403;
constexpr int kNotFound = 404;
constexpr int kWrongMethod = 405;
constexpr int kConflict = 409;
constexpr int kFailed = 500;
constexpr int kBusy = 503;

constexpr char kTextType[] = "text/plain; charset=utf-8";
constexpr char kJsonType[] = "application/json";

// A refusal's reason or a short answer, as one line.
inline Reply textReply(int status, const std::string& line) { return Reply{status, kTextType, line + "\n", ""}; }
