// Where the program's data is: installed beside it under share/tarvix, or in its source tree.
#pragma once

#include <string>

// The directory installedFromProgram (relative to the directory of the running program) when it
// exists, else sourceDir: an installed program uses its installed files, one run from the build
// tree those of the source tree it was built from.
std::string programDataDir(const char* installedFromProgram, const char* sourceDir);
// The same for a file: installedFromProgram when it is there, else builtFile.
std::string programFile(const char* installedFromProgram, const char* builtFile);
