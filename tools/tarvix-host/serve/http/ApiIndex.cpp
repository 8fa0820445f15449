// One table of the routes: GET /api answers it, the server reads which routes change the
// camera from it, and the test holds it against the document.
#include "ApiIndex.h"

#include <nlohmann/json.hpp>

namespace {

// Each row gives method, path, body, answer, errors and changes, in the order of ApiRoute's
// fields, and the rows are listed to clients in the order they stand here. A path with two methods
// has two rows, as /api/values has. The last column is set by effect and not by method: POST
// /api/values only reads and POST /api/sim/replay is marked false too, while POST /api/set is
// true. A column with nothing to say holds "" and not a null pointer, because objectOf() makes a
// JSON string from each text.
const std::vector<ApiRoute> kApiRoutes = {
    {"GET", "/", "", "the settings page (text/html); its files /index.html, /app.js, /style.css likewise", "", false},
    {"GET", "/api", "", "this list (application/json)", "", false},
    {"GET", "/api/events", "",
     "a server-sent event stream (text/event-stream): event change, data {\"seq\":N,\"scheme\":S,\"mode\":M,\"night\":B,\"cause\":C,\"frames\":{CHANNEL:V...}}, "
     "on connect and after every change; a comment line every 15 s",
     "503 when too many streams are open", false},
    {"GET", "/api/style", "", "the UI style document (application/xml)", "500 when the controller has none", false},
    {"GET", "/api/values", "query ids=(KEY,...)", "the pairs (KEY,VALUE)... (text/plain)",
     "400 without ids, or a bad id list", false},
    {"POST", "/api/values", "an id list (KEY,...)", "the pairs (KEY,VALUE)... (text/plain)", "400 a bad id list",
     false},
    {"POST", "/api/set", "a pair text (KEY,VALUE)...; query force=1 skips the document's ranges", "ok",
     "400 a bad pair text, an unknown key, or a value outside the document's range or menu; 500 when the library "
     "refuses a value",
     true},
    {"POST", "/api/flush", "", "ok: the current scheme is written to its file", "500 when the save fails", true},
    {"GET", "/api/unsaved", "",
     "{\"scheme\":S,\"keys\":[{\"id\":K,\"name\":NAME}...]}: the current scheme's values its file does not hold "
     "(S -1 on the factory set)",
     "", false},
    {"GET", "/api/dependencies", "",
     "{\"dependencies\":[{\"master\":K,\"values\":[V...],\"dependents\":[K...],\"reason\":TEXT}...]}: the "
     "dependents are used only while their master holds one of the values (the list command marks the others "
     "inactive)",
     "", false},
    {"GET", "/api/scheme", "", "{\"scheme\":S,\"schemes\":N}", "", false},
    {"POST", "/api/scheme", "a scheme number 0..N (N: the factory set)", "{\"scheme\":S,\"schemes\":N}",
     "400 a number out of range", true},
    {"GET", "/api/mode", "", "{\"mode\":M}", "", false},
    {"POST", "/api/mode", "0 (manual) or 1 (the worker switches)", "{\"mode\":M}", "400 another number", true},
    {"POST", "/api/reset-last", "", "ok: the values saved last", "500 when the reset fails", true},
    {"POST", "/api/factory-reset", "", "ok: the factory values, the scheme files removed", "500 when the reset fails",
     true},
    {"GET", "/api/sim/fps", "", "{\"fps\":F}", "", false},
    {"POST", "/api/sim/fps", "a frame rate 1..240", "{\"fps\":F}", "400 a rate out of range", true},
    {"GET", "/api/sim/daynight", "", "{\"night\":B}: the simulated scene of both channels", "", false},
    {"POST", "/api/sim/daynight", "day or night", "{\"night\":B}", "400 another word", true},
    {"GET", "/api/sim/light", "",
     "{\"light\":L,\"reading\":R,\"day_to_night\":T,\"night_to_day\":T,\"night\":B}: the scene's light and the meter",
     "", false},
    {"POST", "/api/sim/light", "a light 0..100", "the same answer", "400 another text", true},
    {"POST", "/api/sim/replay", "clear, overcast, storm or dusk-flicker",
     "simulate-day's JSON object for the served day/night values", "400 another curve; 500 when the replay fails; 503 while another replay runs",
     false},
    {"GET", "/api/sim/calls", "query since=I (default 0)", "{\"next\":N,\"calls\":[{channel,cmd,opt,value,result}...]}",
     "400 an index beyond the log", false},
    {"GET", "/api/preview.png", "query channel=N, one of the device's channels (default 1), reference=saved|factory",
     "the simulated camera's picture with the values the processor holds, or as the reference's values would make it, none applied (image/png)",
     "400 another channel or reference; 404 no reference values; 500 when the frame cannot be encoded", false},
    {"GET", "/api/channels", "",
     "{\"channels\":[{\"channel\":\"1\",\"picture\":\"visible\"}...]}: the device's channels, which the preview offers",
     "", false},
    {"GET", "/api/measure", "query channel=1|2 (default 1)",
     "measure --json's object (colour, noise, tone, sharpness, change) with channel, version, before, worst "
     "[{patch,name,error}...], tone_levels and layout (the frame's size and each patch's rectangle): measured once "
     "per version of the held values, change against the picture before its latest change",
     "400 another channel; 409 a frame measure refuses (the thermal scene, a mirrored or zoomed picture)", false},
    {"GET", "/api/schemes/compare", "query a=S&b=S, each a scheme number 0..N or factory",
     "{\"a\":{\"scheme\":S,\"label\":L},\"b\":{...},\"differ\":D,\"settings\":[{\"id\":K,\"name\":NAME,"
     "\"label\":LABEL,\"a\":V,\"b\":V,\"differs\":B}...]}: the values each scheme holds (null where it holds none), as diff reads them",
     "400 a scheme out of range", false},
    {"GET", "/api/tuning", "", "the tuning file export writes (text/plain)", "", false},
    {"POST", "/api/tuning", "a tuning file as export writes it",
     "import: N schemes applied and saved; the scheme files change all together or not at all",
     "400 the file's first bad line, with its number (nothing applied); 500 when applying fails (the scheme files "
     "are put back)",
     true},
    {"POST", "/onvif/device_service", "a SOAP 1.2 request", "the ONVIF device service's answer (application/soap+xml)",
     "SOAP faults: see docs/onvif.md", false},
    {"POST", "/onvif/media_service", "a SOAP 1.2 request", "the ONVIF media service's answer (application/soap+xml)",
     "SOAP faults: see docs/onvif.md", false},
    {"POST", "/onvif/imaging_service", "a SOAP 1.2 request",
     "the ONVIF imaging service's answer (application/soap+xml)", "SOAP faults: see docs/onvif.md", true},
};

// Turns one row into one element of the "routes" list. The member names are what clients of GET
// /api read, so renaming one changes the interface even though the C++ field keeps its name.
Json objectOf(const ApiRoute& route)
{
    // Each inner brace pair is a name and its value, which makes the JSON library build an object
    // and not an array. The texts are copied into it, while changes stays a JSON boolean.
    return {{"method", route.method}, {"path", route.path},     {"body", route.body},
            {"answer", route.answer}, {"errors", route.errors}, {"changes", route.changes}};
}

} // namespace

// Hands out the table itself, not a copy. It is built during static initialisation, so another
// source file's static initialiser must not call this: it could run before the table exists.
const std::vector<ApiRoute>& apiRoutes() { return kApiRoutes; }

// The pointer leads into the constant table, so it stays valid while the program runs and the
// caller must not delete it. The search goes row by row and returns the first match, so a second
// row with the same method and path would never be found.
const ApiRoute* findApiRoute(const std::string& method, const std::string& path)
{
    for (const ApiRoute& route : kApiRoutes) {
        // Both comparisons are of whole texts and mind the case, since one side is a std::string:
        // "get" does not match "GET", and a path with its query still attached, such as
        // "/api/values?ids=(1)", matches no row. The same holds for /index.html, /app.js and
        // /style.css, which appear only in the answer text of the "/" row.
        if (method == route.method && path == route.path)
            return &route;
    }
    // Null stands for two cases that the caller cannot tell apart from this result alone: a path
    // in no row, and a known path asked with another method, such as DELETE on /api/mode.
    return nullptr;
}

// Built afresh from the table on each call, so a new row shows up here and in findApiRoute()
// without a second list to keep in step.
Json apiIndexJson()
{
    // Made an array explicitly: a default Json is null, and would stay null if the table had no
    // rows.
    Json list = Json::array();
    for (const ApiRoute& route : kApiRoutes)
        list.push_back(objectOf(route));
    // The double braces matter: the inner pair is one member, which gives {"routes":[...]}. With a
    // single pair of braces the library would build a two-element array of the name and the list.
    return {{"routes", list}};
}
