// What ThreadSanitizer builds of the server must not report: Debian's cpp-httplib is built
// without it, so its own synchronisation (the inline guard of a function's static, atomics) is
// invisible to the sanitizer, and the copies and compares it makes show up as races that are not.
#if defined(__SANITIZE_THREAD__)

extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libcpp-httplib.so\n"; }

#endif
