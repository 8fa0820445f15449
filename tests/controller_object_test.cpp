// Tests of the controller object: its state after construction and its accessors.
#include <gtest/gtest.h>

#include "ISensorController.h"
#include "SensorControllerProbe.h"
#include "TestSupport.h"

using Probe = SensorControllerProbe;

// Constructs controllers on a device root and checks what construction and the plain setters leave
// behind; init() is never called here. State comes back through the public getters where they
// exist and through Probe for the rest. Each test declares its DeviceRoot before any controller,
// so the root's files are in place during construction and outlive the controllers. One flag is
// shared between controllers, while the other settings tested belong to a single object.
TEST(ControllerObject, ConstructionGivesTheDocumentedDefaults)
{
    DeviceRoot root;
    ISensorController c;
    EXPECT_EQ(Probe::cameraId(c), 1);
    EXPECT_EQ(Probe::curScheme(c), -1);
    EXPECT_EQ(Probe::lastScheme(c), -1);
    EXPECT_EQ(Probe::paramMode(c), 1);
    EXPECT_EQ(Probe::keyCmdNum(c), 150u);
    EXPECT_EQ(Probe::version(c), 8u);
    EXPECT_EQ(Probe::lastSchedule(c), 255);
    EXPECT_EQ(Probe::flags(c), 0u);
    EXPECT_EQ(Probe::keyValSum(c), 0u);
    EXPECT_TRUE(Probe::showWdr(c));
    EXPECT_FALSE(Probe::lprMode(c));
    EXPECT_FALSE(Probe::schemeByTime(c));
    EXPECT_FALSE(Probe::schemeByDN(c));
    EXPECT_EQ(Probe::userKeyVal(c), nullptr);
    EXPECT_EQ(Probe::keyValTmp(c), nullptr);
    EXPECT_EQ(Probe::fctKeyVal(c), nullptr);
    EXPECT_EQ(Probe::keyValLPR(c), nullptr);
    EXPECT_EQ(Probe::keyCmdMap(c), nullptr);
    EXPECT_EQ(Probe::videoModule(c), nullptr);
    EXPECT_FALSE(Probe::zoomFocus(c).getLockZoomFocusEnable());

    const SysConfig& conf = Probe::sysConf(c);
    EXPECT_EQ(conf.nSchemeSum, 0u);
    EXPECT_EQ(conf.szUIStyle, nullptr);
    EXPECT_EQ(conf.pstUILanguage, nullptr);
    EXPECT_EQ(conf.moduleConfig.szDetail[0], '\0');
    EXPECT_EQ(c.getSensorType(), 0);
    EXPECT_FALSE(c.getSensorStatus());

    // ASSERT stops the test on a null pointer, because the next two lines dereference it.
    // Construction creates and names the worker but does not run it.
    ASSERT_NE(Probe::thread(c), nullptr);
    EXPECT_EQ(Probe::thread(c)->name(), "SensorThread");
    EXPECT_FALSE(Probe::thread(c)->isRunning());
}

TEST(ControllerObject, DoubleSensorThermalMachineAlwaysRunsAsCameraTwo)
{
    struct Case {
        int deviceType;
        int channel;
        int expected;
    };
    // Type 13 gives camera 2 even for channel 1, whereas types 1 and 14 keep the channel they were
    // given: {14, 1} stays 1.
    const Case cases[] = {{13, 1, 2}, {13, 2, 2}, {1, 1, 1}, {1, 2, 2}, {14, 1, 1}};
    for (const Case& row : cases) {
        SCOPED_TRACE("device type " + std::to_string(row.deviceType) + ", channel " + std::to_string(row.channel));
        // The machine type must be written before the controller is constructed, so each row gets
        // a new root and a new controller.
        DeviceRoot root;
        root.setMachineInfo(row.deviceType);
        ISensorController c;
        c.setChannelID(row.channel);
        EXPECT_EQ(Probe::cameraId(c), row.expected);
    }
}

TEST(ControllerObject, UnreadableMachineInfoLeavesTheDefaultDeviceType)
{
    DeviceRoot root(false);
    ISensorController c;
    EXPECT_EQ(Probe::machineInfo(c).getDeviceType(), 0);
    c.setChannelID(1);
    EXPECT_EQ(Probe::cameraId(c), 1);
}

TEST(ControllerObject, BeawayFlagIsSharedByEveryController)
{
    DeviceRoot root;
    ISensorController first;
    ISensorController second;
    // Starts as the opposite of the expected answer, so the false seen below can only have been
    // written by the getter.
    bool shown = true;
    first.setShowBeawayFalg(false);
    EXPECT_TRUE(second.getShowBeawayFalg(shown));
    EXPECT_FALSE(shown);
    EXPECT_FALSE(getshowBeawayFalg());
    // Checks the other direction, from second to first, and leaves the shared flag true at the
    // end.
    second.setShowBeawayFalg(true);
    EXPECT_TRUE(first.getShowBeawayFalg(shown));
    EXPECT_TRUE(shown);
}

TEST(ControllerObject, WdrFlagBelongsToOneController)
{
    DeviceRoot root;
    ISensorController first;
    ISensorController second;
    first.setShowWDRFalg(false);
    bool shown = true;
    EXPECT_TRUE(first.getShowWDRFalg(shown));
    EXPECT_FALSE(shown);
    EXPECT_TRUE(second.getShowWDRFalg(shown));
    EXPECT_TRUE(shown);
}

TEST(ControllerObject, ZoomFocusParamIsCopiedInAndOut)
{
    DeviceRoot root;
    ISensorController c;
    SensorZoomFocusParam locked;
    locked.setLockZoomFocusEnable(true);
    EXPECT_EQ(c.setSensorZoomFocusParam(locked), SNS_SUCCESS);
    // Changing the source after the call tells a copy from a reference: a controller that kept a
    // reference would now report false.
    locked.setLockZoomFocusEnable(false);
    EXPECT_TRUE(Probe::zoomFocus(c).getLockZoomFocusEnable()) << "the controller keeps its own copy";
    SensorZoomFocusParam out;
    EXPECT_EQ(c.getSensorZoomFocusParam(out), SNS_SUCCESS);
    EXPECT_TRUE(out.getLockZoomFocusEnable());
}

TEST(ControllerObject, PrintDebugMsgWritesNothingAtAnyLevel)
{
    DeviceRoot root;
    // Level 9 is above 7, where the diagnostics tests see every message class written, so the
    // silence cannot come from level filtering.
    root.setDebugSign("9\n0\n");
    ISensorController c;
    StdoutCapture capture;
    c.printDebugMsg();
    EXPECT_EQ(capture.text(), "");
}
