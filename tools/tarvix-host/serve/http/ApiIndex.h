// The list of the HTTP interface's routes, as docs/http-api.md describes them and GET /api
// answers them.
#pragma once

#include <string>
#include <vector>

#include "Json.h"

struct ApiRoute {
    const char* method;
    const char* path;
    const char* body;    // what the request carries
    const char* answer;  // what a success answers
    const char* errors;  // the refusals of this route besides the common ones
    bool changes;        // a success changes the camera: the event stream tells its watchers
};

const std::vector<ApiRoute>& apiRoutes();

// The row of method and path; null when the list has none.
const ApiRoute* findApiRoute(const std::string& method, const std::string& path);

// {"routes":[{"method":...,"path":...,"body":...,"answer":...,"errors":...,"changes":...},...]}
Json apiIndexJson();
