// The UI documents handed to the host: the adjusted style and the language table's texts.
#include <gtest/gtest.h>
#include <tinyxml.h>

#include "RunningController.h"

namespace {

// Checks the texts a started controller returns for its style and its language table. The style
// tests change the simulated processor's ranges or a controller setting between two requests and
// look for ids and labels in the new text. The language tests lend the controller a table through
// its configuration and take it back before the table goes out of scope.
constexpr int kChannel = 0;

class UiDocuments : public ::testing::Test {
protected:
    void SetUp() override { m_objRun.start(); }

    ISensorController& c() { return m_objRun.controller(); }

    RunningController m_objRun;
};

TEST_F(UiDocuments, StyleIsTheSameTextForAnUnchangedLayer)
{
    const std::string first = c().getUIStyleFile();
    const std::string second = c().getUIStyleFile();
    EXPECT_EQ(first, second);
    TiXmlDocument doc;
    doc.Parse(first.c_str());
    ASSERT_FALSE(doc.Error()) << first;
    EXPECT_NE(first.find("id=\"34\""), std::string::npos);
}

TEST_F(UiDocuments, StyleFollowsTheLayerAtEachRequest)
{
    simisp::setRange(kChannel, KEY_IRIS_POSITION, 2, {0, 2});
    const std::string before = c().getUIStyleFile();
    // Values 0 and 2 drop out of the range and only 3 is left, so the F1.4 label must go and F4.0
    // must appear without a restart.
    simisp::setRange(kChannel, KEY_IRIS_POSITION, 3, {3});
    const std::string after = c().getUIStyleFile();
    EXPECT_NE(before, after);
    EXPECT_EQ(after.find("label=\"F1.4\""), std::string::npos);
    EXPECT_NE(after.find("label=\"F4.0\""), std::string::npos);
}

TEST_F(UiDocuments, WideDynamicRangeNoteOnlyWhileTheSettingIsNotOffered)
{
    c().setShowWDRFalg(false);
    EXPECT_NE(c().getUIStyleFile().find("id=\"10\""), std::string::npos);
    c().setShowWDRFalg(true);
    EXPECT_EQ(c().getUIStyleFile().find("id=\"10\""), std::string::npos);
}

TEST_F(UiDocuments, EmptyLanguageTableGivesEmptyTexts)
{
    for (int id : {0, 1, -1}) {
        EXPECT_EQ(c().getUICommonFile(id), "") << id;
        EXPECT_EQ(c().getUILanguageFile(id), "") << id;
    }
}

TEST_F(UiDocuments, LanguageTextsOfTheEntryOrElseOfTheFirst)
{
    char en[] = "en-language";
    char enCommon[] = "en-common";
    char de[] = "de-language";
    char deCommon[] = "de-common";
    char later[] = "later";
    // Id 2 stands twice and the earlier entry must win. Id 9 is in no entry and falls back to the
    // first one. Id 3 is found but has null texts, which must give empty strings and not the
    // fallback.
    UILanguage table[] = {
        {1, "English", en, enCommon},
        {2, "Deutsch", de, deCommon},
        {2, "Later", later, later},
        {3, "Without texts", nullptr, nullptr},
    };
    SysConfig& conf = SensorControllerProbe::sysConf(c());
    // Pointer and count change together under the controller's lock, so no holder of that lock
    // sees one without the other.
    m_objRun.locked([&] {
        conf.pstUILanguage = table;
        conf.nUILanguageSum = 4;
    });

    EXPECT_EQ(c().getUILanguageFile(2), "de-language");
    EXPECT_EQ(c().getUICommonFile(2), "de-common");
    EXPECT_EQ(c().getUILanguageFile(9), "en-language");
    EXPECT_EQ(c().getUICommonFile(9), "en-common");
    EXPECT_EQ(c().getUILanguageFile(3), "");
    EXPECT_EQ(c().getUICommonFile(3), "");

    // The table is the test's; the controller must not release it.
    m_objRun.locked([&] {
        conf.pstUILanguage = nullptr;
        conf.nUILanguageSum = 0;
    });
}

TEST(UiDocumentsBeforeInit, AreEmpty)
{
    RunningController run;
    ISensorController controller;
    EXPECT_EQ(controller.getUIStyleFile(), "");
    EXPECT_EQ(controller.getUICommonFile(1), "");
    EXPECT_EQ(controller.getUILanguageFile(1), "");
}

} // namespace
