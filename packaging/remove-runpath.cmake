# cmake -DFILE=PROGRAM -P remove-runpath.cmake: removes the program's run-time search path (the
# packages install their libraries on the system's library path).
file(RPATH_REMOVE FILE "${FILE}")
