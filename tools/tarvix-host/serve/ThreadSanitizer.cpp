// What ThreadSanitizer builds of the server must not report: Debian's libmicrohttpd is built
// without it, so its own locks between its worker threads are invisible to the sanitizer, and
// the connection state it hands from thread to thread shows up as races that are not.
#if defined(__SANITIZE_THREAD__)

extern "C" const char* __tsan_default_suppressions() { return "called_from_lib:libmicrohttpd.so\n"; }

#endif
