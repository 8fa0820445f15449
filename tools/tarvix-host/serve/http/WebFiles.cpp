// The page's files by URL path, read at each request so that an edited page needs no rebuild.
#include "WebFiles.h"


#include "DataFiles.h"
#include "GuardedFile.h"

namespace {

// The page's files are a few tens of kilobytes.
constexpr size_t kMaxPageBytes = 4 << 20;

struct PageFile {
    const char* path;
    const char* file;
    const char* contentType;
};

// Only these are served: no URL path ever becomes a file name.
const PageFile kPageFiles[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/index.html", "index.html", "text/html; charset=utf-8"},
    {"/dom.js", "dom.js", "text/javascript; charset=utf-8"},
    {"/events.js", "events.js", "text/javascript; charset=utf-8"},
    {"/app.js", "app.js", "text/javascript; charset=utf-8"},
    {"/preview.js", "preview.js", "text/javascript; charset=utf-8"},
    {"/daynight.js", "daynight.js", "text/javascript; charset=utf-8"},
    {"/measure.js", "measure.js", "text/javascript; charset=utf-8"},
    {"/compare.js", "compare.js", "text/javascript; charset=utf-8"},
    {"/quality.js", "quality.js", "text/javascript; charset=utf-8"},
    {"/schemes.js", "schemes.js", "text/javascript; charset=utf-8"},
    {"/style.css", "style.css", "text/css; charset=utf-8"},
};

const PageFile* findPageFile(const std::string& path)
{
    for (const PageFile& page : kPageFiles) {
        if (path == page.path)
            return &page;
    }
    return nullptr;
}

} // namespace

bool isPagePath(const std::string& path) { return findPageFile(path) != nullptr; }

std::optional<WebFile> webFile(const std::string& path)
{
    const PageFile* page = findPageFile(path);
    if (page == nullptr)
        return std::nullopt;
    const std::string webRoot = programDataDir(TARVIX_HOST_INSTALLED_WEB, TARVIX_HOST_WEB_ROOT);
    // An installed page may be a link (a package's shared copy); it is read only when it is a
    // regular file of a page's size.
    std::string problem;
    std::optional<std::string> bytes =
        guarded::readFile(webRoot + "/" + page->file, kMaxPageBytes, guarded::Links::Follow, problem);
    if (!bytes)
        return std::nullopt;
    return WebFile{page->contentType, std::move(*bytes)};
}
