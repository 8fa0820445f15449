// Runs the benchmark suite and prints the summary of the figures.
#include <cstdio>
#include <ext/stdio_filebuf.h>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "FigureSummary.h"

namespace {

constexpr char kNullDevice[] = "/dev/null";

// The library writes to standard output on every parameter call; that output goes to the null
// device, as on a camera without a console, and the report to the original standard output.
int divertLibraryOutput()
{
    std::fflush(stdout);
    const int reportFd = dup(STDOUT_FILENO);
    const int nullFd = open(kNullDevice, O_WRONLY | O_CLOEXEC);
    if (reportFd < 0 || nullFd < 0)
        return STDOUT_FILENO;
    dup2(nullFd, STDOUT_FILENO);
    close(nullFd);
    return reportFd;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const int reportFd = divertLibraryOutput();
    __gnu_cxx::stdio_filebuf<char> reportBuffer(reportFd, std::ios::out);
    std::ostream report(&reportBuffer);
    SummaryReporter reporter(isatty(reportFd) != 0);
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return reporter.allRan() ? 0 : 1;
}
