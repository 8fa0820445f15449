// A host that loads the library at run time, as a camera's main process may: by its SONAME,
// dlopen("libtarvix.so.1") must find the installed library and give its interface. The program
// links the host stand-in and the simulated processor, which supply what the library leaves
// undefined. Usage: loader EXPECTED_LIBRARY_DIR.
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>

#include "ia_ioctrl.h"

namespace {

// The SONAME, not the link name libtarvix.so: a host built against this header must not load
// another major version.
constexpr char kSoname[] = "libtarvix.so.1";
// sensorKeyCmdRows(u32*) as the library exports it.
constexpr char kRowsSymbol[] = "_Z16sensorKeyCmdRowsPj";

using RowsFunction = const void* (*)(u32*);

int fail(const char* what, const char* detail)
{
    std::printf("loader: %s: %s\n", what, detail);
    return EXIT_FAILURE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return fail("usage", "loader EXPECTED_LIBRARY_DIR");
    void* library = dlopen(kSoname, RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr)
        return fail("dlopen", dlerror());
    void* symbol = dlsym(library, kRowsSymbol);
    if (symbol == nullptr)
        return fail("dlsym", dlerror());
    Dl_info info{};
    if (dladdr(symbol, &info) == 0 || info.dli_fname == nullptr)
        return fail("dladdr", "no file for the symbol");
    namespace fs = std::filesystem;
    const fs::path loadedDir = fs::canonical(fs::path(info.dli_fname).parent_path());
    if (loadedDir != fs::canonical(argv[1]))
        return fail("loaded from another directory", info.dli_fname);
    u32 rows = 0;
    if (reinterpret_cast<RowsFunction>(symbol)(&rows) == nullptr || rows == 0)
        return fail("sensorKeyCmdRows", "no rows");
    std::printf("loader: %s from %s, %u key-command rows\n", kSoname, info.dli_fname, rows);
    dlclose(library);
    return EXIT_SUCCESS;
}
