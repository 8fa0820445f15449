// A request as the routes see it, whatever HTTP library parsed it.
#pragma once

#include <map>
#include <string>
#include <strings.h>

struct HttpRequest {
    // Header names compare without case, as HTTP says.
    struct NoCase {
        bool operator()(const std::string& a, const std::string& b) const
        {
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        }
    };

    std::string method;
    std::string path; // without the query
    std::map<std::string, std::string> params; // the query's, decoded
    std::map<std::string, std::string, NoCase> headers;
    std::string body;

    bool hasParam(const std::string& name) const { return params.count(name) != 0; }
    std::string param(const std::string& name) const { return valueIn(params, name); }
    bool hasHeader(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const { return valueIn(headers, name); }

private:
    template <typename Map> static std::string valueIn(const Map& map, const std::string& name)
    {
        const auto found = map.find(name);
        return found == map.end() ? std::string() : found->second;
    }
};
