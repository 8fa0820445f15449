// The page's own files (HTML, CSS, JavaScript), read from the repository's web directory.
#pragma once

#include <optional>
#include <string>

struct WebFile {
    std::string contentType;
    std::string bytes;
};

// Whether the URL path names one of the page's files.
bool isPagePath(const std::string& path);
// The page file at a URL path; nothing when the path names none or it cannot be read.
std::optional<WebFile> webFile(const std::string& path);
