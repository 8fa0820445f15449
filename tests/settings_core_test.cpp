// The host program's core: the strict text reader, the settings catalogue and the apply-settings
// service every front end sets values through.
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include "Output.h"
#include "RunningController.h"
#include "SettingsCatalogue.h"
#include "SettingsService.h"
#include "SimCamera.h"
#include "TextReader.h"

namespace {

constexpr u32 kBrightness = 34;
constexpr u32 kSaturation = 2337;
constexpr u32 kMaxShutter = 49;
constexpr u32 kWdrNote = 10; // a setting of kind "note": its document names no values

// The pairs count is compared only when read is true, so the 0 in the refused rows is a filler.
struct PairCase {
    const char* text;
    bool read;
    size_t pairs;
};

TEST(TextReader, PairTextsAreReadWholeOrNotAtAll)
{
    // The rows sit on the edges: 2147483647 is the largest int32_t and is read, one more is
    // refused, and so is one below the smallest. A single stray space before or after the brackets
    // refuses the whole text. (9999,1) is well formed and still refused, so the reader judges the
    // key as well as the syntax.
    const PairCase cases[] = {
        {"(34,60)", true, 1},          {"(34,60)(2337,-5)", true, 2}, {"(34,2147483647)", true, 1},
        {"(34,2147483648)", false, 0}, {"(34,-2147483649)", false, 0}, {"(34,60) ", false, 0},
        {" (34,60)", false, 0},        {"(34,6x)", false, 0},          {"(9999,1)", false, 0},
        {"(34,60", false, 0},          {"", false, 0},                 {"(34,+60)", false, 0},
        {"(-34,60)", false, 0},        {"(34,60)(2337)", false, 0},
    };
    for (const PairCase& c : cases) {
        const PairText read = readPairText(c.text);
        EXPECT_EQ(!read.problem, c.read) << c.text << ": " << read.problem.value_or("");
        if (c.read) {
            EXPECT_EQ(read.pairs.size(), c.pairs) << c.text;
        }
    }
    std::string tooMany;
    // The <= makes one pair more than the limit, the smallest text that must be refused for its
    // length. The expected message spells out 512, so a change to kMaxPairTextItems has to be made
    // there too.
    for (size_t i = 0; i <= kMaxPairTextItems; ++i)
        tooMany += "(34,1)";
    const PairText many = readPairText(tooMany);
    EXPECT_NE(many.problem.value_or("").find("more than 512 pairs"), std::string::npos);
}

TEST(TextReader, NumbersAreTheWholeTextAndNothingElse)
{
    struct Case {
        const char* text;
        std::optional<int32_t> integer;
        std::optional<double> real;
    };
    // The two readers part ways on some texts: 2147483648 is too big for the integer but fine as a
    // real, and 1e3 is a real only. 1e999 overflows a double and gives no value rather than
    // infinity. A leading plus is accepted here, though the pair text refuses (34,+60).
    const Case cases[] = {
        {"60", 60, 60.0},         {"-6", -6, -6.0},           {"+7", 7, 7.0},
        {"69.6", std::nullopt, 69.6}, {" 60", std::nullopt, std::nullopt}, {"60 ", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt}, {"nan", std::nullopt, std::nullopt}, {"inf", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},     {"2147483648", std::nullopt, 2147483648.0}, {"1e3", std::nullopt, 1000.0},
        {"1e999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        int32_t value = -1;
        EXPECT_EQ(parseInt(c.text, value), c.integer.has_value()) << c.text;
        if (c.integer) {
            EXPECT_EQ(value, *c.integer) << c.text;
        }
        EXPECT_EQ(readReal(c.text), c.real) << c.text;
    }
    // The upper bound belongs to the range: 5 passes in 0..5 and 6 does not.
    EXPECT_EQ(numberIn("5", 0, 5), 5);
    EXPECT_EQ(numberIn("6", 0, 5), std::nullopt);
    EXPECT_EQ(numberIn("-1", 0, 5), std::nullopt);
}

TEST(TextReader, WrittenListsReadBackAsTheyWere)
{
    const std::vector<KeyVal> pairs = {{kBrightness, 60}, {kSaturation, -5}};
    EXPECT_EQ(writePairText(pairs), "(34,60)(2337,-5)");
    const PairText read = readPairText(writePairText(pairs));
    ASSERT_FALSE(read.problem);
    ASSERT_EQ(read.pairs.size(), 2u);
    EXPECT_EQ(read.pairs[1].value, -5);
    EXPECT_EQ(writeIdList({kBrightness, kSaturation}), "(34,2337)");
    EXPECT_EQ(writeIdList({}), "");
}

// Each test gets a started controller and a fresh camera, catalogue and service, so values set in
// one test reach another only through state kept outside these objects.
class SettingsCore : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_controller.start();
        // The order is fixed by the constructors: the catalogue is given the camera and the
        // service is given the catalogue, so each must exist before the next. TearDown releases
        // them in reverse and stops the controller last.
        m_camera = std::make_unique<SimCamera>(m_out, false);
        m_catalogue = std::make_unique<SettingsCatalogue>(*m_camera);
        m_service = std::make_unique<SettingsService>(*m_catalogue);
    }

    void TearDown() override
    {
        m_service.reset();
        m_catalogue.reset();
        m_camera.reset();
        m_controller.stop();
    }

    ISensorController& sensor() { return m_controller.controller(); }

    // Reads the value from the controller, not from the service's result, so a test sees what was
    // really set. A failed read fails the test and yields 0.
    int32_t current(u32 key)
    {
        int value = 0;
        EXPECT_TRUE(sensor().getParameter(static_cast<int>(key), value));
        return value;
    }

    RunningController m_controller;
    Output m_out{STDOUT_FILENO, ResultForm::names};
    std::unique_ptr<SimCamera> m_camera;
    std::unique_ptr<SettingsCatalogue> m_catalogue;
    std::unique_ptr<SettingsService> m_service;
};

TEST_F(SettingsCore, TheCatalogueIsMadeAgainExactlyWhenWhatItIsMadeFromChanges)
{
    // Identity is compared by pointer. Holding each document in a shared_ptr keeps it alive, so a
    // newly made one can't land on the same address and pass for the old.
    const std::shared_ptr<const SettingsDocument> first = m_catalogue->document(sensor());
    ASSERT_NE(first->find(kBrightness), nullptr);
    EXPECT_EQ(m_catalogue->document(sensor()), first) << "nothing changed";
    m_service->apply(sensor(), {{kBrightness, 61}}, false);
    EXPECT_EQ(m_catalogue->document(sensor()), first) << "a value is no part of the document";

    m_camera->setFrameRate(60);
    const std::shared_ptr<const SettingsDocument> at60 = m_catalogue->document(sensor());
    EXPECT_NE(at60, first);
    EXPECT_LT(*at60->find(kMaxShutter)->max, *first->find(kMaxShutter)->max) << "the shutter menu follows the rate";
    EXPECT_EQ(m_catalogue->document(sensor()), at60);

    // The flag is changed on the controller alone and nobody tells the catalogue, which has to
    // notice at the next request for a document. A reloaded style is different: it is announced
    // through styleReloaded().
    sensor().setShowWDRFalg(false);
    const std::shared_ptr<const SettingsDocument> withoutWdr = m_catalogue->document(sensor());
    EXPECT_NE(withoutWdr, at60);
    EXPECT_EQ(m_catalogue->document(sensor()), withoutWdr);

    m_catalogue->styleReloaded();
    const std::shared_ptr<const SettingsDocument> reloaded = m_catalogue->document(sensor());
    EXPECT_NE(reloaded, withoutWdr);
    EXPECT_EQ(m_catalogue->document(sensor()), reloaded);
}

struct ApplyCase {
    const char* name;
    std::vector<KeyVal> pairs;
    bool force;
    std::vector<KeyVal> applied;
    std::vector<u32> refused;
    const char* reason; // in the first refusal's
};

TEST_F(SettingsCore, TheServiceAppliesWhatTheCatalogueAllowsAndSaysWhyNot)
{
    // The cases share one controller, so values carry over from row to row. The forced 101 is
    // still the brightness when "several with one bad" runs, and that is the value it must leave
    // alone. Force gets a value past the document's range, but not a key past the key-command
    // table.
    const ApplyCase cases[] = {
        {"in range", {{kBrightness, 60}}, false, {{kBrightness, 60}}, {}, ""},
        {"out of range", {{kBrightness, 999}}, false, {}, {kBrightness}, "brightness (34) takes 0..100, not 999"},
        {"unknown key", {{9999, 1}}, false, {}, {9999}, "no key 9999 in the key-command table"},
        {"unknown key forced", {{9999, 1}}, true, {}, {9999}, "no key 9999"},
        {"out of range forced", {{kBrightness, 101}}, true, {{kBrightness, 101}}, {}, ""},
        {"several with one bad", {{kSaturation, 40}, {kBrightness, 999}, {kBrightness, -1}}, false, {},
         {kBrightness, kBrightness}, "not 999"},
        {"several good", {{kSaturation, 41}, {kBrightness, 62}}, false, {{kSaturation, 41}, {kBrightness, 62}}, {}, ""},
    };
    for (const ApplyCase& c : cases) {
        // Taken afresh for each case, because earlier rows have already moved these values.
        const int32_t saturationBefore = current(kSaturation);
        const int32_t brightnessBefore = current(kBrightness);
        const ApplyResult result = m_service->apply(sensor(), c.pairs, c.force);
        ASSERT_EQ(result.applied.size(), c.applied.size()) << c.name;
        for (size_t i = 0; i < c.applied.size(); ++i) {
            EXPECT_EQ(result.applied[i].key, c.applied[i].key) << c.name;
            EXPECT_EQ(current(c.applied[i].key), c.applied[i].value) << c.name;
        }
        ASSERT_EQ(result.refused.size(), c.refused.size()) << c.name;
        // Only the offending pairs are listed. In "several with one bad", saturation 40 is valid
        // and so is missing from the refusals, yet it isn't applied either: one bad pair holds
        // back the whole set.
        for (size_t i = 0; i < c.refused.size(); ++i)
            EXPECT_EQ(result.refused[i].pair.key, c.refused[i]) << c.name;
        if (!c.refused.empty()) {
            EXPECT_NE(result.refused.front().reason.find(c.reason), std::string::npos)
                << c.name << ": " << result.refused.front().reason;
            EXPECT_EQ(current(kSaturation), saturationBefore) << c.name << ": nothing applied";
            EXPECT_EQ(current(kBrightness), brightnessBefore) << c.name << ": nothing applied";
        }
        EXPECT_EQ(result.succeeded(), c.refused.empty()) << c.name;
    }
}

TEST_F(SettingsCore, ASettingWhoseDocumentNamesNoValuesTakesAny)
{
    sensor().setShowWDRFalg(false); // the WDR note is shown in the setting's place
    const Setting* note = m_catalogue->document(sensor())->find(kWdrNote);
    ASSERT_NE(note, nullptr);
    // Without this the check below could pass for another reason, namely that both values happen
    // to lie within a range.
    ASSERT_FALSE(note->holdsRange());
    EXPECT_TRUE(m_service->check(sensor(), {{kWdrNote, 7}, {kWdrNote, -123456}}, false).empty());
}

TEST_F(SettingsCore, TheProcessorsRefusalIsReportedWithWhatStayedApplied)
{
    m_camera->setFrameRate(60); // the processor reports shutters 0..14
    // Forced past the document: the processor keeps its old value and says so.
    const ApplyResult result =
        m_service->apply(sensor(), {{kBrightness, 63}, {kMaxShutter, 17}, {kSaturation, 44}}, true);
    EXPECT_NE(result.result, SNS_SUCCESS);
    ASSERT_EQ(result.applied.size(), 1u);
    EXPECT_EQ(result.applied[0].key, kBrightness);
    ASSERT_EQ(result.refused.size(), 2u);
    EXPECT_EQ(result.refused[0].pair.key, kMaxShutter);
    EXPECT_NE(result.refused[0].reason.find("the camera refused it"), std::string::npos);
    // Saturation 44 is reported as refused because it comes after the failed pair, not for its own
    // value.
    EXPECT_EQ(result.refused[1].pair.key, kSaturation);
    EXPECT_NE(current(kSaturation), 44);
}

TEST_F(SettingsCore, ObserversHearWhatWasAppliedUntilTheirSubscriptionGoes)
{
    // Declared outside the inner block because the observer captures it by reference and it is
    // read again after the subscription has ended.
    std::vector<std::vector<KeyVal>> heard;
    {
        const SettingsService::Subscription subscription = m_service->subscribe(
            [&heard](ISensorController&, const std::vector<KeyVal>& applied) { heard.push_back(applied); });
        m_service->apply(sensor(), {{kBrightness, 70}, {kSaturation, 30}}, false);
        m_service->apply(sensor(), {{kBrightness, 999}}, false);
        ASSERT_EQ(heard.size(), 1u) << "a refused set changes nothing";
        // One apply makes one call carrying both pairs, not a call for each pair.
        ASSERT_EQ(heard[0].size(), 2u);
        EXPECT_EQ(heard[0][1].value, 30);
    }
    // A valid change that a live subscription would have heard; the count staying at 1 shows that
    // leaving the block ended it.
    m_service->apply(sensor(), {{kBrightness, 71}}, false);
    EXPECT_EQ(heard.size(), 1u);
}

} // namespace
