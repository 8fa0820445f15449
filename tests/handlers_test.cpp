// Tests of the special handlers: what the layer and the video-stream module get, in which
// order, and what ends up in the current scheme.
#include <gtest/gtest.h>

#include "ManualController.h"
#include "SensorControllerProbe.h"
#include "SimIsp.h"

using Probe = SensorControllerProbe;

namespace {

// The scheme that the fixture starts from. The day/night tests rely on the values 10, 40, 5 and 6,
// 0, 18, 0, because the handlers fill up their records from here.
const std::vector<KeyVal> kRecords = {
    {2368, 0}, {2432, 0}, {2436, 0}, {2439, 0}, {2416, 0}, {145, 10}, {146, 40}, {154, 5}, {149, 6},
    {150, 0},  {151, 18}, {152, 0},  {2384, 0}, {2385, 0}, {9102, 0},
};

// The panoramic keys: 9000 to 9005 and the four groups 9101 to 9106 ... 9401 to 9406.
std::vector<u32> panoramicKeys()
{
    std::vector<u32> keys = {9000, 9001, 9002, 9003, 9004, 9005};
    // Four groups of six keys join the six base keys: 6 + 4 * 6 = 30, the number the panoramic
    // test asserts before it uses the list.
    for (u32 group = 9100; group <= 9400; group += 100) {
        for (u32 offset = 1; offset <= 6; ++offset)
            keys.push_back(group + offset);
    }
    return keys;
}

class Handlers : public ::testing::Test {
protected:
    ManualController m_manual{kRecords};
    ISensorController& c = m_manual.controller();
    RecordingVideoModule& video = m_manual.video();

    // Counts the notifications already made each time the layer is called.
    std::vector<size_t> m_notesAtLayerCall;
    void recordLayerCallOrder()
    {
        // The observer captures this fixture. A size of 0 recorded here means the layer was called
        // before the module heard anything, 1 means after the first notification, and so on.
        simisp::setObserver([this](const simisp::Call&) { m_notesAtLayerCall.push_back(video.notifications().size()); });
    }
    // The observer is set through a free function and points into this fixture, so it has to be
    // removed before the fixture is destroyed; a later layer call would otherwise reach a dead
    // object.
    void TearDown() override { simisp::setObserver(nullptr); }
};

} // namespace

TEST_F(Handlers, WdrNotOfferedSendsNothingAndCachesZero)
{
    Probe::showWdr(c) = false;
    // Starts from 1 so that the zero found at the end must have been written by the handler,
    // although 3 was asked for.
    m_manual.setValue(0, 2368, 1);
    EXPECT_EQ(c.setParameter(2368, 3, true), SNS_SUCCESS);
    EXPECT_TRUE(simisp::calls().empty());
    EXPECT_TRUE(video.notifications().empty());
    EXPECT_EQ(m_manual.value(0, 2368), 0);
}

TEST_F(Handlers, WdrChangeIsFramedForTheVideoModule)
{
    recordLayerCallOrder();
    EXPECT_EQ(c.setParameter(2368, 2, true), SNS_SUCCESS);
    const std::vector<Notification> expected = {{1, 2370, 0}, {1, 2368, 2}, {1, 2370, 1}};
    EXPECT_EQ(video.notifications(), expected);
    // A single entry of 2 proves two things: the layer was called once, and two notifications had
    // already gone out by then.
    EXPECT_EQ(m_notesAtLayerCall, (std::vector<size_t>{2})) << "the layer call comes between the second and third";
    EXPECT_EQ(simisp::value(0, 2368), 2);
    EXPECT_EQ(m_manual.value(0, 2368), 2);
}

TEST_F(Handlers, WdrSucceedsOrFailsWithTheVideoModule)
{
    simisp::failCommand(0, 2368, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(c.setParameter(2368, 2, true), SNS_SUCCESS) << "the layer's refusal is only reported";
    EXPECT_EQ(m_manual.value(0, 2368), 2);
    // From here the module refuses the middle notification. The result becomes the negated key and
    // the cache keeps the 2 of the earlier call instead of taking the 3.
    video.failKey(2368, -1);
    EXPECT_EQ(c.setParameter(2368, 3, true), -2368);
    EXPECT_EQ(m_manual.value(0, 2368), 2);
    EXPECT_EQ(video.notifications().back(), (Notification{1, 2370, 1})) << "the change is closed even so";
}

TEST_F(Handlers, ImageAdjustTellsTheModuleAfterTheLayer)
{
    recordLayerCallOrder();
    for (u32 key : {2432u, 2436u, 2439u})
        EXPECT_EQ(c.setParameter(static_cast<int>(key), 4, true), SNS_SUCCESS) << "key " << key;
    const std::vector<Notification> expected = {{1, 2432, 4}, {1, 2436, 4}, {1, 2439, 4}};
    EXPECT_EQ(video.notifications(), expected);
    // Each layer call sees just the notifications of the keys before it: 0 for 2432, 1 for 2436, 2
    // for 2439. Had the module been told first, the list would read 1, 2, 3.
    EXPECT_EQ(m_notesAtLayerCall, (std::vector<size_t>{0, 1, 2}));

    simisp::failCommand(0, 2436, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(c.setParameter(2436, 5, true), SNS_SUCCESS) << "the module decides";
    video.failKey(2439, -1);
    EXPECT_EQ(c.setParameter(2439, 5, true), -2439);
}

TEST_F(Handlers, AntiShakeTellsTheModuleFirstAndTheLayerDecides)
{
    recordLayerCallOrder();
    // The module refuses throughout this test, yet the first call succeeds and leaves only an
    // assertion line on the console. The second call fails because the layer refuses as well.
    video.failKey(2416, -1);
    StdoutCapture capture;
    EXPECT_EQ(c.setParameter(2416, 1, true), SNS_SUCCESS);
    EXPECT_NE(capture.text().find("SNS_SUCCESS == notifyToVideo(p_nKey, *(u32*)p_pVal)   ~~~Assertion failed."),
              std::string::npos);
    EXPECT_EQ(m_notesAtLayerCall, (std::vector<size_t>{1}));
    simisp::failCommand(0, 2416, IA_CMD_OPT_SET, -4);
    EXPECT_EQ(c.setParameter(2416, 0, true), -2416);
    // The first call cached 1; the refused change to 0 left it alone.
    EXPECT_EQ(m_manual.value(0, 2416), 1);
}

TEST_F(Handlers, PanoramicKeysGoToTheModuleAlone)
{
    const std::vector<u32> keys = panoramicKeys();
    ASSERT_EQ(keys.size(), 30u);
    for (u32 key : keys)
        EXPECT_EQ(c.setParameter(static_cast<int>(key), 5, false), SNS_SUCCESS) << "key " << key;
    EXPECT_TRUE(simisp::calls().empty());
    const std::vector<Notification> notes = video.notifications();
    ASSERT_EQ(notes.size(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(notes[i], (Notification{1, static_cast<int>(keys[i]), 5}));
}

TEST_F(Handlers, PanoramicRefusalIsReportedAndStillCached)
{
    // Compare with the WDR and image-adjust keys, where a refusing module makes setParameter fail:
    // here it yields a console line, a success and a cached 30.
    video.failKey(9102, -1);
    StdoutCapture capture;
    EXPECT_EQ(c.setParameter(9102, 30, true), SNS_SUCCESS);
    EXPECT_NE(capture.text().find("SNS_SUCCESS == notifyToVideo(nKey, nVal)   ~~~Assertion failed."),
              std::string::npos);
    EXPECT_EQ(m_manual.value(0, 9102), 30);
}

TEST_F(Handlers, DayNightThresholdsGoAsOneRecordFromTheScheme)
{
    // One changed key sends its companions along: 145 takes the new 30, while 146 and 154 arrive
    // with the 40 and 5 that the scheme holds.
    EXPECT_EQ(c.setParameter(145, 30, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::value(0, 145), 30);
    EXPECT_EQ(simisp::value(0, 146), 40);
    EXPECT_EQ(simisp::value(0, 154), 5);
    EXPECT_EQ(c.setParameter(154, 9, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::value(0, 145), 30) << "the scheme now holds 30";
    EXPECT_EQ(simisp::value(0, 146), 40);
    EXPECT_EQ(simisp::value(0, 154), 9);
}

TEST(HandlersDayNight, FieldsTheSchemeLacksAreZero)
{
    ManualController manual({{146, 0}});
    // The layer is given 77 beforehand, so the zeros below show that the two absent fields were
    // really sent as 0 and not just left out.
    simisp::setValue(0, 145, 77);
    simisp::setValue(0, 154, 77);
    EXPECT_EQ(manual.controller().setParameter(146, 40, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::value(0, 145), 0);
    EXPECT_EQ(simisp::value(0, 146), 40);
    EXPECT_EQ(simisp::value(0, 154), 0);
}

TEST_F(Handlers, DayNightThresholdRefusalIsIgnoredDuringAResetOnly)
{
    simisp::failCommand(0, 146, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(c.setParameter(146, 41, true), -146);
    EXPECT_EQ(m_manual.value(0, 146), 40);
    // With the reset flag set the layer still refuses, but the handler answers success and the
    // cache moves from 40 to 41.
    Probe::setFlags(c, ISensorController::resetting_flag);
    EXPECT_EQ(c.setParameter(146, 41, true), SNS_SUCCESS);
    EXPECT_EQ(m_manual.value(0, 146), 41);
}

TEST_F(Handlers, DayNightTimesGoAsOneRecordFromTheScheme)
{
    EXPECT_EQ(c.setParameter(152, 15, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::value(0, 149), 6);
    EXPECT_EQ(simisp::value(0, 150), 0);
    EXPECT_EQ(simisp::value(0, 151), 18);
    EXPECT_EQ(simisp::value(0, 152), 15);
    // The second change sends 152 as 15 again, taken from the scheme that the first call updated,
    // and not the initial 0.
    EXPECT_EQ(c.setParameter(149, 7, true), SNS_SUCCESS);
    EXPECT_EQ(simisp::value(0, 149), 7);
    EXPECT_EQ(simisp::value(0, 152), 15);
}

TEST_F(Handlers, DayNightTimesTraceHasAHeaderAndThresholdsTraceHasNone)
{
    m_manual.root().setDebugSign("6\n");
    StdoutCapture capture;
    EXPECT_EQ(c.setParameter(152, 15, true), SNS_SUCCESS);
    EXPECT_EQ(c.setParameter(145, 30, true), SNS_SUCCESS);
    const std::string out = capture.text();
    EXPECT_NE(out.find("[sensor dbg] file:ISensorController.cpp fun:doDNTime line:"), std::string::npos) << out;
    EXPECT_NE(out.find("\nm_nCurScheme(0) dn_time_st.d2n_hour(6) dn_time_st.d2n_min(0) dn_time_st.n2d_hour(18) "
                       "dn_time_st.n2d_min(15) \n"),
              std::string::npos)
        << out;
    // The threshold line follows two colour resets directly, with no line break of its own. The
    // times line above starts on a new line after its header.
    EXPECT_NE(out.find("\e[0m\e[0mm_nCurScheme(0) dn_thr_st.d2n_thr(30) dn_thr_st.n2d_thr(40)  "
                       "dn_thr_st.dn_sensitivity(5)\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("fun:doDNThr"), std::string::npos) << out;
}

TEST(HandlersMirror, BeawayExchangesMirrorModesOneAndTwo)
{
    struct Case {
        int32_t beaway;
        int32_t mirror;
        int32_t sent;
    };
    // Modes 1 and 2 change places whenever beaway is not zero, as the row with 5 shows; modes 0
    // and 3 go out unchanged, and so does any mode in the rows where beaway is 0.
    const Case cases[] = {{1, 1, 2}, {1, 2, 1}, {1, 3, 3}, {1, 0, 0}, {0, 1, 1}, {0, 2, 2}, {5, 1, 2}};
    for (const Case& row : cases) {
        SCOPED_TRACE("beaway " + std::to_string(row.beaway) + ", mirror " + std::to_string(row.mirror));
        ManualController manual(kRecords);
        manual.setValue(0, 2385, row.beaway);
        // A cached 9 is none of the modes tried, so finding the row's mode afterwards proves that
        // the cache was written.
        manual.setValue(0, 2384, 9);
        EXPECT_EQ(manual.controller().setParameter(2384, row.mirror, true), SNS_SUCCESS);
        EXPECT_EQ(manual.video().notifications(), (std::vector<Notification>{{1, 2384, row.sent}}));
        EXPECT_EQ(simisp::value(0, 2384), row.sent);
        EXPECT_EQ(manual.value(0, 2384), row.mirror) << "the cache keeps the user's choice";
    }
}

TEST_F(Handlers, MirrorResultIsTheLayers)
{
    simisp::failCommand(0, 2384, IA_CMD_OPT_SET, -1);
    EXPECT_EQ(c.setParameter(2384, 1, true), -2384);
    video.failKey(2384, -1);
    // Lifts the layer's refusal but not the module's, so the success below shows that the module's
    // answer does not count for the mirror.
    simisp::clearFailures();
    EXPECT_EQ(c.setParameter(2384, 1, true), SNS_SUCCESS);
}

TEST_F(Handlers, BeawayTellsTheModuleTheAdjustedMirrorAndTheLayerOnlyItself)
{
    // With mirror mode 1 cached, turning beaway off tells the module mirror 1 and turning it on
    // tells it mirror 2. The cached mirror itself stays 1.
    m_manual.setValue(0, 2384, 1);
    m_manual.setValue(0, 2385, 1);
    EXPECT_EQ(c.setParameter(2385, 0, true), SNS_SUCCESS);
    EXPECT_EQ(c.setParameter(2385, 1, true), SNS_SUCCESS);
    const std::vector<Notification> expected = {{1, 2384, 1}, {1, 2385, 0}, {1, 2384, 2}, {1, 2385, 1}};
    EXPECT_EQ(video.notifications(), expected);
    EXPECT_TRUE(simisp::callsOf(2384).empty());
    const std::vector<simisp::Call> calls = simisp::callsOf(2385, IA_CMD_OPT_SET);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].value, 0);
    EXPECT_EQ(calls[1].value, 1);
    EXPECT_EQ(m_manual.value(0, 2384), 1);
}

TEST_F(Handlers, BeawayNotOfferedSendsNothingAndCachesZero)
{
    m_manual.setValue(0, 2385, 1);
    setshowBeawayFalg(false);
    EXPECT_EQ(c.setParameter(2385, 2, true), SNS_SUCCESS);
    // The setting is made through a free function and is not part of the fixture, so the test
    // turns it on again itself before going on.
    setshowBeawayFalg(true);
    EXPECT_TRUE(simisp::calls().empty());
    EXPECT_TRUE(video.notifications().empty());
    EXPECT_EQ(m_manual.value(0, 2385), 0);
}
