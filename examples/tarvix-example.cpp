// A complete host of libtarvix: makes its module configuration and its video-stream module,
// runs one controller through init, set, get, flush and uinit, and prints each result. On a
// workstation it runs on a device root made by `tarvix-host init-root DIR` (TARVIX_ROOT=DIR),
// with the platform-simulation libraries in place of the camera's platform.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "ModuleConfigure.h"
#include "VideoStreamModule.h"

namespace {

constexpr int kFrameRate = 30;
constexpr int kVideoHeight = 1080;

// The host's video pipeline: one stream, and every setting change it is told of printed.
class PrintingVideoModule : public VideoStreamModule {
public:
    int getStreamParams(std::vector<AVStreamParam>& list) const override
    {
        AVStreamParam stream;
        stream.setFrameRate(kFrameRate);
        stream.setVideoHeight(kVideoHeight);
        list.push_back(stream);
        return 0;
    }

    int notifySensorParam(int channel, int key, int value) const override
    {
        std::printf("notify: channel %d, key %d, value %d\n", channel, key, value);
        return 0;
    }
};

} // namespace

int main()
{
    // [readme]
    PrintingVideoModule videoModule; // the host's VideoStreamModule
    ModuleConfigure moduleConfigure; // this module's entry of the host's module configuration
    moduleConfigure.setModuleId(1);
    moduleConfigure.setParameters("(sensor=IMX327)(lanes=4)(fps=30)");
    moduleConfigure.setDetail("(isInfrared=1)(lens=1)(iris=1)(sensorType=IMX327)(max_scheme=4)");

    ISensorController sensor;                  // one per camera channel
    sensor.setChannelID(1);                    // 2 selects the thermal channel's files and styles
    sensor.setVideoStreamModule(&videoModule); // not owned: outlives uinit
    sensor.init(moduleConfigure);              // copies the configuration

    const int set = sensor.setParameters("(34,60)(2337,50)", true); // brightness 60, saturation 50
    std::string values;
    const bool got = sensor.getParameters("(34,2337)", values);      // "(34,60)(2337,50)"
    const int flushed = sensor.flush();                               // saves the current scheme
    const std::string page = sensor.getUIStyleFile();                 // the settings page's XML

    sensor.uinit();
    // [readme]

    std::printf("set: %d\nget: %s\nflush: %d\nsettings page: %zu bytes\n", set, got ? values.c_str() : "failed",
                flushed, page.size());
    return set == SNS_SUCCESS && got && flushed == SNS_SUCCESS && !page.empty() ? EXIT_SUCCESS : EXIT_FAILURE;
}
