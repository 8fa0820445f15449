// The shipped device documents: every module of the module configuration loads, merges and
// styles each document family without a failed check, into factory records that fit.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "MachineInfo.h"
#include "ModuleConfigure.h"
#include "SensorControllerProbe.h"
#include "SensorFile.h"
#include "SimIsp.h"
#include "TestSupport.h"
#include "TiXmlDocumentEx.h"
#include "sensor.h"

namespace {

using Probe = SensorControllerProbe;

// Used both as the size of the record array and as the capacity passed to getFctData; the two must
// agree, or records could be written past the array.
constexpr u32 kSecondStartCapacity = 138;
constexpr u32 kSchemeKeyCount = 5;
// Times are compared as hour times 100 plus minute, so 8:30 is 830 and the end of the day is 2400.
constexpr u32 kLatestEnd = 2400;
constexpr u32 kHour = 100;
// Searched for in the captured output: a start counts as clean only when this tag was not printed.
constexpr char kAssertTag[] = "[sensor assert]";
constexpr char kReferenceModel[] = "Hi3516CV500";
constexpr char kReferenceCode[] = "C1";
// Every block of every diversity document applies to this module.
constexpr char kAllVariants[] = "(isInfrared=0)(lens=0)(iris=0)(sensorType=IMX327)(sensorNum=2)(tempMeasure=0)";
// Names none of the fields listed in kAllVariants, so the style keeps the settings that those
// blocks would remove.
constexpr char kNoVariant[] = "(max_scheme=4)";

// A device family and its two documents. load() passes on only the device type and the camera; the
// file names serve the tests that open the documents directly, and the traces.
struct Family {
    int deviceType;
    int cameraId;
    const char* style;
    const char* diversity;
};
const Family kFamilies[] = {
    {DeviceType::IPCAMERA, 1, "Style.xml", "StyleDiversity.xml"},
    {DeviceType::IPDOME, 1, "Style_dome.xml", "StyleDiversity_dome.xml"},
    {DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE, 2, "Style_Thermal.xml", "StyleDiversity_Thermal.xml"},
};

// What one controller start takes from the documents.
struct Loaded {
    std::string merged;
    std::vector<KeyVal> records;
    std::string printed;
};

bool has(const std::vector<KeyVal>& records, u32 key)
{
    for (const KeyVal& kv : records) {
        if (kv.key == key)
            return true;
    }
    return false;
}

// A missing key fails the test without ending it, so the 0 returned only lets the remaining checks
// run.
int32_t valueOf(const std::vector<KeyVal>& records, u32 key)
{
    for (const KeyVal& kv : records) {
        if (kv.key == key)
            return kv.value;
    }
    ADD_FAILURE() << "no record " << key;
    return 0;
}

// The reset runs before and after each test, so a test neither inherits changed processor state
// nor leaves any behind.
class ReferenceDocuments : public ::testing::Test {
protected:
    void SetUp() override { resetProcessorAndOffers(); }
    void TearDown() override { resetProcessorAndOffers(); }

    // Runs the document part of a controller start: write the machine info, merge the style for
    // the camera, then turn the merged style into factory records. The machine info has to be in
    // place before initSysConf runs.
    Loaded load(const Family& family, const ModuleConfigure& configure)
    {
        root.setMachineInfo(family.deviceType, kReferenceModel, kReferenceCode);
        Loaded loaded;
        SysConfig conf{};
        loaded.records.resize(kSecondStartCapacity);
        u32 count = 0;
        {
            // The inner block limits the capture to these two calls, and the text is taken before
            // the capture ends.
            StdoutCapture capture;
            initSysConf(family.cameraId, configure, &conf);
            getFctData(family.cameraId, conf.szUIStyle, loaded.records.data(), &count, false, kSecondStartCapacity);
            loaded.printed = capture.text();
        }
        // The text is copied before uinitSysConf releases the configuration. A null style becomes
        // an empty string, since a std::string must not be built from null.
        loaded.merged = conf.szUIStyle ? conf.szUIStyle : "";
        uinitSysConf(&conf);
        // Cuts off the unused tail, so that size checks and key searches see only the records that
        // were written.
        loaded.records.resize(count);
        return loaded;
    }

    Loaded load(const Family& family, const std::string& detail)
    {
        ModuleConfigure configure;
        configure.setDetail(detail);
        return load(family, configure);
    }

    // Every module of the shipped module configuration.
    std::vector<ModuleConfigure> shippedModules()
    {
        TiXmlDocumentEx doc;
        EXPECT_TRUE(doc.LoadMem(root.read(kModuleConfigFile).c_str(), TIXML_ENCODING_UTF8));
        // One model and code pair may stand on several modules. The set keeps each pair once, as
        // every pair is parsed into the same vector and a repeated one would bring its modules in
        // again.
        std::set<std::pair<std::string, std::string>> boards;
        for (const TiXmlElement* m = doc.RootElement() ? doc.RootElement()->FirstChildElement("module") : nullptr; m;
             m = m->NextSiblingElement("module"))
            boards.insert({m->Attribute("hardwareModel"), m->Attribute("hardwareCode")});
        std::vector<ModuleConfigure> modules;
        for (const auto& board : boards)
            ModuleConfigureParser::parse(root.file(kModuleConfigFile).c_str(), board.first, board.second, modules);
        return modules;
    }

    DeviceRoot root;
};

// The factory records every scheme array is made of: the scheme keys first with a window
// that can be saved, unique keys, room to spare, and the placeholders present.
void expectUsableRecords(const std::vector<KeyVal>& records)
{
    // Must end the function when it fails, because the lines below index the first five records.
    ASSERT_GE(records.size(), kSchemeKeyCount);
    // With a capacity of 138 this allows at most 107 records.
    EXPECT_LT(records.size(), kSecondStartCapacity - 30u) << "well below the array capacity";
    for (u32 i = 0; i < kSchemeKeyCount; ++i)
        EXPECT_EQ(static_cast<u32>(KEY_SCHEME_MODE) + i, records[i].key) << "position " << i;
    EXPECT_EQ(0, records[0].value) << "a fixed scheme";
    // Records 1 to 4 are start hour, start minute, end hour and end minute. The window may be
    // neither empty nor run past midnight: 22:00 to 6:00 gives 2200 and 600 and fails.
    const u32 start = records[1].value * kHour + records[2].value;
    const u32 end = records[3].value * kHour + records[4].value;
    EXPECT_LT(start, end);
    EXPECT_LE(end, kLatestEnd);
    std::set<u32> keys;
    for (const KeyVal& kv : records)
        EXPECT_TRUE(keys.insert(kv.key).second) << "key " << kv.key << " twice";
    EXPECT_TRUE(has(records, KEY_EMPTY1));
    EXPECT_TRUE(has(records, KEY_EMPTY2));
}

// Tries each family with each module at three frame rates, and then once with all variant blocks
// applied.
TEST_F(ReferenceDocuments, EveryShippedModuleStylesEveryFamilyCleanly)
{
    const std::vector<ModuleConfigure> modules = shippedModules();
    // Guards against passing for lack of input: with no modules found, the inner loops would check
    // nothing.
    ASSERT_GE(modules.size(), 2u);
    for (const Family& family : kFamilies) {
        for (const ModuleConfigure& module : modules) {
            for (int fps : {25, 30, 60}) {
                SCOPED_TRACE(testing::Message() << family.style << " module " << module.getModuleId() << " at " << fps);
                // Layer channels count from 0 and cameras from 1. The rate is set before load() so
                // that the styling already sees it.
                simisp::setFrameRate(family.cameraId - 1, fps);
                const Loaded loaded = load(family, module);
                EXPECT_EQ(std::string::npos, loaded.printed.find(kAssertTag)) << loaded.printed;
                expectUsableRecords(loaded.records);
            }
        }
        SCOPED_TRACE(testing::Message() << family.style << " with every variant");
        const Loaded everything = load(family, kAllVariants);
        EXPECT_EQ(std::string::npos, everything.printed.find(kAssertTag)) << everything.printed;
        expectUsableRecords(everything.records);
    }
}

// The reference module is compared with both extremes. If its merged text equalled the one without
// variants, no block would have applied; if it equalled the one with all variants, none would have
// been held back. Either way the documents would no longer exercise the choice between blocks.
TEST_F(ReferenceDocuments, ReferenceModuleMatchesItsMachineAndSomeBlocksButNotAll)
{
    std::vector<ModuleConfigure> modules;
    ASSERT_TRUE(
        ModuleConfigureParser::parse(root.file(kModuleConfigFile).c_str(), kReferenceModel, kReferenceCode, modules));
    ASSERT_EQ(1u, modules.size());
    // Read before the loads below, because load() sets the machine info anew for each family.
    MachineInfo machine;
    ASSERT_TRUE(SystemInfoParser::parseMachineInfo(root.file(kMachineInfoFile).c_str(), machine));
    EXPECT_EQ(DeviceType::IPCAMERA, machine.getDeviceType());
    EXPECT_EQ(kReferenceModel, machine.getHardwareModel());
    EXPECT_EQ(kReferenceCode, machine.getHardwareCode());

    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.style);
        const Loaded reference = load(family, modules.front());
        const Loaded none = load(family, kNoVariant);
        const Loaded all = load(family, kAllVariants);
        EXPECT_NE(none.merged, reference.merged) << "a block applies to the reference module";
        EXPECT_NE(all.merged, reference.merged) << "a block does not apply to the reference module";
    }
}

// Blocks can add settings as well as remove them: the two panorama keys appear only when all
// variants apply. Rows that are true on both sides make sure that unrelated settings survive.
TEST_F(ReferenceDocuments, VariantBlocksTakeOutWhatTheModelLacks)
{
    const Loaded full = load(kFamilies[0], kNoVariant);
    const Loaded lean = load(kFamilies[0], kAllVariants);
    const struct {
        u32 key;
        bool inFull;
        bool inLean;
    } rows[] = {
        {KEY_IR_SWITCH, true, false},      {KEY_WHITE_SWITCH, true, true}, {KEY_AUTO_FOCUS_MODE, true, false},
        {KEY_IRIS_POSITION, true, false},  {KEY_MAX_SHUTTER, true, true},  {KEY_PANO_STITCH_DIST, false, true},
        {KEY_PANO_OFFSETY_2, false, true}, {KEY_3D_NR_STRG_A, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "key " << row.key);
        EXPECT_EQ(row.inFull, has(full.records, row.key));
        EXPECT_EQ(row.inLean, has(lean.records, row.key));
    }
    // The key is present either way, so only its value, 60 against 50, shows that a block modified
    // it.
    EXPECT_EQ(60, valueOf(lean.records, KEY_3D_NR_STRG_A)) << "starlight sensors reduce more noise";
    EXPECT_EQ(50, valueOf(full.records, KEY_3D_NR_STRG_A));
}

// A factory key without a row in the table makes the lookup return -1. The controller is never
// started here; the table is built directly through the probe.
TEST_F(ReferenceDocuments, EveryFactoryKeyIsInTheKeyCommandTable)
{
    ISensorController controller;
    Probe::buildKeyCmdMap(controller);
    for (const Family& family : kFamilies) {
        for (const char* detail : {kNoVariant, kAllVariants}) {
            SCOPED_TRACE(testing::Message() << family.style << " " << detail);
            // The records belong to the temporary that load() returns. Binding the loop to a data
            // member keeps the whole temporary alive; a getter returning a reference would not do
            // so in every language version.
            for (const KeyVal& kv : load(family, detail).records) {
                keycmd row{};
                EXPECT_NE(-1, controller.findFromKeyCmdMap(Probe::keyCmdMap(controller), kv.key, row)) << kv.key;
            }
        }
    }
    // The test built the table itself, so it frees it here and clears the pointer, leaving the
    // controller no address of freed memory.
    delete[] Probe::keyCmdMap(controller);
    Probe::keyCmdMap(controller) = nullptr;
}

// Each operation must name a tab of its style. Delete carries no tab, Modify carries one with the
// same key, and AddAfter carries one with a key the style does not use yet.
TEST_F(ReferenceDocuments, DiversityOperationsNameTabsOfTheirStyle)
{
    const std::set<std::string> operations = {"Modify", "AddAfter", "Delete"};
    for (const Family& family : kFamilies) {
        SCOPED_TRACE(family.diversity);
        TiXmlDocumentEx style;
        TiXmlDocumentEx diversity;
        ASSERT_TRUE(style.LoadMem(root.read(std::string(kStyleDir) + family.style).c_str(), TIXML_ENCODING_UTF8));
        ASSERT_TRUE(diversity.LoadMem(root.read(std::string(kStyleDiversityDir) + family.diversity).c_str(),
                                      TIXML_ENCODING_UTF8));
        // Holds the keys of the style as it is stored, before any merge, so an operation aimed at
        // a tab that another block adds does not pass.
        std::set<std::string> tabs;
        for (const TiXmlElement* tab = style.RootElement()->FirstChildElement(); tab; tab = tab->NextSiblingElement())
            tabs.insert(tab->Attribute("key"));
        int blocks = 0;
        // A diversity document has several elements at its top level, so the walk starts at the
        // first and follows its siblings instead of descending into a single root.
        for (const TiXmlElement* block = diversity.RootElement(); block;
             block = block->NextSiblingElement(), ++blocks) {
            ASSERT_NE(nullptr, block->FirstChildElement()) << block->Value();
            for (const TiXmlElement* op = block->FirstChildElement(); op; op = op->NextSiblingElement()) {
                SCOPED_TRACE(testing::Message() << block->Value() << " " << op->Value());
                EXPECT_EQ(1u, operations.count(op->Value()));
                ASSERT_NE(nullptr, op->Attribute("tab_key"));
                EXPECT_EQ(1u, tabs.count(op->Attribute("tab_key")));
                const TiXmlElement* tab = op->FirstChildElement();
                if (std::string(op->Value()) == "Delete") {
                    EXPECT_EQ(nullptr, tab);
                    continue;
                }
                ASSERT_NE(nullptr, tab);
                ASSERT_NE(nullptr, tab->Attribute("key"));
                if (std::string(op->Value()) == "Modify")
                    EXPECT_STREQ(op->Attribute("tab_key"), tab->Attribute("key")) << "later blocks still find it";
                else
                    EXPECT_EQ(0u, tabs.count(tab->Attribute("key"))) << "an added tab has a key of its own";
            }
        }
        // Also catches a document without blocks, for which the loop above would have checked
        // nothing.
        EXPECT_GE(blocks, 2);
    }
}

// Covers the first two families only. Joining the indices into one text checks their number, order
// and gaps at once: 0 to 17 makes eighteen.
TEST_F(ReferenceDocuments, ShutterSettingsOfferEighteenIndices)
{
    for (const Family& family : {kFamilies[0], kFamilies[1]}) {
        SCOPED_TRACE(family.style);
        TiXmlDocumentEx style;
        ASSERT_TRUE(style.LoadMem(root.read(std::string(kStyleDir) + family.style).c_str(), TIXML_ENCODING_UTF8));
        for (int key : {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER}) {
            // Starts as null so that the check after the search can tell a missing setting from a
            // found one.
            TiXmlElement* setting = nullptr;
            getNodebyCmdId(style.RootElement(), key, setting);
            ASSERT_NE(nullptr, setting) << key;
            std::ostringstream indexes;
            for (const TiXmlElement* item = setting->FirstChildElement(); item; item = item->NextSiblingElement())
                indexes << item->Attribute("index") << " ";
            EXPECT_EQ("0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 ", indexes.str()) << key;
        }
    }
}

} // namespace
