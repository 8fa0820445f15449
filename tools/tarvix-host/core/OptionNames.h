// The names the command line is read by that both the option reader and the front program (which
// picks out a call for a running camera before the camera's libraries load) must know.
#pragma once

// The options that take a value, as "--option VALUE" or "--option=VALUE".
inline const char* const kValuedOptions[] = {"--root", "--device-type", "--model", "--detail", "--channel", "--console"};
constexpr char kRootOption[] = "--root";
// The options a run answers without a camera.
inline const char* const kAnsweringOptions[] = {"-h", "--help", "--version", "--man"};

// The words of runs that never attach, and the one that makes a run own its root.
constexpr char kTourWord[] = "demo";
constexpr char kInitRootWord[] = "init-root";
constexpr char kServeWord[] = "serve";
