// Style loading: the configuration record, the scheme count, the documents chosen by device
// type and channel, unreadable documents, and the release of the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "MachineInfo.h"
#include "SensorFile.h"
#include "TestSupport.h"
#include "TiXmlDocumentEx.h"
#include "sensor.h"

namespace {

// Runs initSysConf against files placed in a DeviceRoot and checks the SysConfig it fills. load()
// releases the previous record, fills it again and keeps the console output, so one conf serves
// several loads in a test and TearDown releases the last. markDocuments() writes documents that
// carry their own file names, and chosenDocuments() reads those names back out of the loaded text,
// which shows both which style was picked and whether its diversity document was merged.
// Unreadable files are expected to show in the output and in the text, not in the return value.
constexpr char kAssertTag[] = "[sensor assert]";
constexpr char kStyleDir[] = "/hd1/moduleConfig/sensorConfig/style/";
constexpr char kDiversityDir[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/";
constexpr char kPlain[] = "Style.xml";
constexpr char kDome[] = "Style_dome.xml";
constexpr char kThermal[] = "Style_Thermal.xml";
// The output repeats the whole failed condition, so this text has to match it in wording, order
// and spacing. It names 14 device types, the same number as the accepted rows in the device type
// test.
constexpr char kUnacceptedTypeCheck[] =
    "DeviceType::IPCAMERA == p_stSysConf->nDeviceType || DeviceType::FACE_DETECT == p_stSysConf->nDeviceType || "
    "DeviceType::VEHICLE_DETECT == p_stSysConf->nDeviceType || DeviceType::AIMULTI_OBJECT_DETECT == "
    "p_stSysConf->nDeviceType || DeviceType::IPDOME == p_stSysConf->nDeviceType || DeviceType::LPR == "
    "p_stSysConf->nDeviceType || DeviceType::IPP == p_stSysConf->nDeviceType || DeviceType::HUMAN_TEMPERATURE == "
    "p_stSysConf->nDeviceType || DeviceType::THERMAL_DEVICE == p_stSysConf->nDeviceType || "
    "DeviceType::THERMAL_DOUBLE_SENSOR_DEVICE == p_stSysConf->nDeviceType || DeviceType::FISHEYE == "
    "p_stSysConf->nDeviceType || DeviceType::DOMECORE == p_stSysConf->nDeviceType || "
    "DeviceType::THERMAL_DOUBLE_SENSOR_DOME_DEVICE == p_stSysConf->nDeviceType || "
    "DeviceType::DOMECORE_THERMAL_DEVICE == p_stSysConf->nDeviceType   ~~~Assertion failed.";
constexpr char kStyleReadCheck[] = "loadFromFile(strStyleFileName.c_str(), p_stSysConf->szUIStyle, "
                                   "getFileLen(strStyleFileName.c_str())) > 0   ~~~Assertion failed.";
constexpr char kDiversityReadCheck[] = "loadFromFile(strStyleDivFileName.c_str(), ui_styleDiversity, "
                                       "getFileLen(strStyleDivFileName.c_str())) > 0   ~~~Assertion failed.";

std::string diversityOf(const std::string& style)
{
    // Skips the five characters of "Style", so "Style_dome.xml" becomes "StyleDiversity_dome.xml".
    // The name must therefore begin with "Style".
    return std::string("StyleDiversity") + (style.c_str() + std::strlen("Style"));
}

ModuleConfigure module(const std::string& detail, int id = 3, const std::string& parameters = "(fps=30)")
{
    // Only the id, the detail and the parameters are set here; other texts of the configuration
    // keep what ModuleConfigure starts with.
    ModuleConfigure configure;
    configure.setModuleId(id);
    configure.setDetail(detail);
    configure.setParameters(parameters);
    return configure;
}

class StyleLoad : public ::testing::Test {
protected:
    void TearDown() override { uinitSysConf(&conf); }

    void load(int cameraId, const ModuleConfigure& configure)
    {
        // Frees the texts of the previous load before initSysConf fills the record again. On the
        // first call conf is still all zero, which the release has to accept.
        uinitSysConf(&conf);
        StdoutCapture capture;
        EXPECT_EQ(SNS_SUCCESS, initSysConf(cameraId, configure, &conf));
        printed = capture.text();
        // A fatal assertion in a helper leaves only the helper, so the calling test goes on after
        // a failure here. The style text must exist even when no document could be read, in which
        // case it is empty.
        ASSERT_NE(nullptr, conf.szUIStyle);
    }

    // Each document names itself: a style holds one tab whose label is its file name, and
    // its diversity document adds a tab keyed by its own file name after it.
    void markDocuments()
    {
        for (const char* style : {kPlain, kDome, kThermal}) {
            root.write(std::string(kStyleDir) + style,
                       std::string("<page><tab key=\"style\" label=\"") + style + "\"/></page>");
            // The block carries always="1", so the extra tab appears only when the module's detail
            // text has "(always=1)". Tests that look for it pass that detail.
            root.write(kDiversityDir + diversityOf(style),
                       "<block always=\"1\"><AddAfter tab_key=\"style\"><tab key=\"" + diversityOf(style) +
                           "\"/></AddAfter></block>");
        }
    }

    // "style label, diversity tab key" of the loaded style text.
    std::string chosenDocuments()
    {
        // Parses the loaded text again instead of searching it, so a text that is no document
        // gives "<no document>" and a missing tab or attribute gives "-".
        TiXmlDocumentEx doc;
        if (!doc.LoadMem(conf.szUIStyle, TIXML_ENCODING_UTF8) || !doc.RootElement())
            return "<no document>";
        const TiXmlElement* style = doc.RootElement()->FirstChildElement();
        // AddAfter puts the diversity tab directly behind the style tab, so it is the next sibling
        // if the merge took place.
        const TiXmlElement* diversity = style ? style->NextSiblingElement() : nullptr;
        return std::string(style && style->Attribute("label") ? style->Attribute("label") : "-") + ", " +
            (diversity && diversity->Attribute("key") ? diversity->Attribute("key") : "-");
    }

    DeviceRoot root;
    SysConfig conf{};
    std::string printed;
};

TEST_F(StyleLoad, DocumentsFollowDeviceTypeAndChannel)
{
    // Camera 2 gets the thermal document for types 13, 14, 17 and 19, while the other types use
    // the same document on both channels. Type 19 on camera 2, for example, has to give
    // "Style_Thermal.xml, StyleDiversity_Thermal.xml".
    const struct {
        int deviceType;
        const char* channel1;
        const char* channel2;
    } rows[] = {
        {1, kPlain, kPlain},    {8, kPlain, kPlain},    {9, kPlain, kPlain},   {11, kPlain, kPlain},
        {15, kPlain, kPlain},   {16, kPlain, kPlain},   {18, kPlain, kPlain},  {13, kPlain, kThermal},
        {14, kPlain, kThermal}, {17, kPlain, kThermal}, {19, kDome, kThermal}, {4, kDome, kDome},
        {20, kDome, kDome},     {104, kDome, kDome},    {2, kDome, kDome},     {0, kDome, kDome},
    };
    markDocuments();
    for (const auto& row : rows) {
        root.setMachineInfo(row.deviceType);
        for (int cameraId : {1, 2}) {
            const std::string expected = cameraId == 1 ? row.channel1 : row.channel2;
            SCOPED_TRACE(testing::Message() << "device type " << row.deviceType << " camera " << cameraId);
            load(cameraId, module("(always=1)"));
            EXPECT_EQ(row.deviceType, conf.nDeviceType);
            EXPECT_EQ(expected + ", " + diversityOf(expected), chosenDocuments());
            // Types 2 and 0 are reported as unaccepted but still load, with the dome documents;
            // the other types must print no assertion at all.
            const bool accepted = row.deviceType != 2 && row.deviceType != 0;
            EXPECT_EQ(!accepted, printed.find(kUnacceptedTypeCheck) != std::string::npos) << printed;
            if (accepted) {
                EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << printed;
            }
        }
    }
}

TEST_F(StyleLoad, SchemeCountComesFromTheDetailText)
{
    const struct {
        const char* detail;
        u32 schemes;
        bool capped; // warned of as above 16
    } rows[] = {
        {"(isInfrared=1)", 4, false},   {"(max_scheme=2)", 2, false},   {"(max_scheme=)", 0, false},
        {"(max_scheme=2", 4, false},    {"(max_scheme=16)", 16, false}, {"(max_scheme=17)", 16, true},
        {"(max_scheme=-1)", 16, true},  {"", 4, false},
    };
    root.setDebugSign("4\n"); // warnings shown
    for (const auto& row : rows) {
        SCOPED_TRACE(row.detail);
        load(1, module(row.detail));
        EXPECT_EQ(row.schemes, conf.nSchemeSum);
        EXPECT_EQ(row.capped, printed.find("is above 16, 16 schemes are used") != std::string::npos) << printed;
    }
}

TEST_F(StyleLoad, ModuleTextsAreCopiedAndCutToTheirFields)
{
    // The scheme count stands at the front, so it survives the cut of the detail text and is still
    // read as 3.
    const std::string longDetail = "(max_scheme=3)" + std::string(1000, 'd');
    const std::string longParameters(1000, 'p');
    load(1, module(longDetail, 42, longParameters));
    EXPECT_EQ(42, conf.moduleConfig.nModuleId);
    // module() sets neither of these two texts.
    EXPECT_STREQ("xxx", conf.moduleConfig.szText1);
    EXPECT_STREQ("xxx", conf.moduleConfig.szText2);
    // One character of each field is kept for the terminator, so the longest text that fits is the
    // field size minus one.
    EXPECT_EQ(longDetail.substr(0, sizeof(conf.moduleConfig.szDetail) - 1), conf.moduleConfig.szDetail);
    EXPECT_EQ(longParameters.substr(0, sizeof(conf.moduleConfig.szParameters) - 1), conf.moduleConfig.szParameters);
    EXPECT_EQ(3u, conf.nSchemeSum);
    // Loading leaves the language list empty, which is why the release test has to supply its own.
    EXPECT_EQ(0u, conf.nUILanguageSum);
    EXPECT_EQ(nullptr, conf.pstUILanguage);

    // A shorter text loaded into the same record must end at its own length, with nothing of the
    // long one showing.
    load(1, module("(lens=1)", 7, "(fps=25)"));
    EXPECT_STREQ("(lens=1)", conf.moduleConfig.szDetail);
    EXPECT_STREQ("(fps=25)", conf.moduleConfig.szParameters);
}

TEST_F(StyleLoad, MissingMachineInformationIsReportedAndTheDomeDocumentsAreUsed)
{
    markDocuments();
    // Without this file two checks fail in one load: the parse itself, and then the device type,
    // which is none of the accepted ones.
    root.remove("/mnt/mtd/code/factory_setting/machineinfo.ini");
    load(1, module("(always=1)"));
    EXPECT_NE(std::string::npos,
              printed.find("SystemInfoParser::parseMachineInfo(\"/mnt/mtd/code/factory_setting/"
                           "machineinfo.ini\", machineInfo)   ~~~Assertion failed."))
        << printed;
    EXPECT_NE(std::string::npos, printed.find(kUnacceptedTypeCheck)) << printed;
    EXPECT_EQ(std::string(kDome) + ", " + diversityOf(kDome), chosenDocuments());
}

TEST_F(StyleLoad, UnreadableDocumentsLeaveATerminatedStyleText)
{
    const std::string style = std::string(kStyleDir) + kPlain;
    const std::string diversity = kDiversityDir + diversityOf(kPlain);
    markDocuments();
    // Type 1 selects Style.xml, the document that the following steps remove or empty.
    root.setMachineInfo(1);

    // Only the addition is lost when the diversity document is missing; the style tab is still
    // there. The file stays removed for the loop below.
    root.remove(diversity);
    load(1, module("(always=1)"));
    EXPECT_NE(std::string::npos, printed.find(kDiversityReadCheck)) << printed;
    EXPECT_EQ(std::string(kPlain) + ", -", chosenDocuments()) << "the style stays as it is";

    // A null pointer stands for a missing file. The casts give both entries one type, without
    // which the list's element type could not be deduced.
    for (const char* content : {static_cast<const char*>(""), static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(content ? "empty style file" : "missing style file");
        if (content)
            root.write(style, content);
        else
            root.remove(style);
        load(1, module("(always=1)"));
        EXPECT_NE(std::string::npos, printed.find(kStyleReadCheck)) << printed;
        // An empty file and a missing one end alike, in an empty text that is terminated and not
        // null.
        EXPECT_STREQ("", conf.szUIStyle);
    }
}

// The document grown to size bytes by a comment after it.
std::string padded(const std::string& document, size_t size)
{
    const std::string open = "<!--";
    const std::string close = "-->";
    // The two comment marks take 7 characters, so size must be at least the document's length plus
    // 7; with less, the unsigned subtraction would wrap to a huge count.
    return document + open + std::string(size - document.size() - open.size() - close.size(), '.') + close;
}

std::string manyAttributes(int n)
{
    std::string text = "<page><tab key=\"style\" label=\"Style.xml\"";
    // Numbering keeps the names distinct, since a repeated attribute name is an XML error of its
    // own and would hide the effect of the count.
    for (int i = 0; i < n; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text + "/></page>";
}

// A style or diversity document beyond the loader's bounds ends as one that does not parse.
TEST_F(StyleLoad, DocumentsBeyondTheBoundsEndAsDocumentsThatDoNotParse)
{
    // The cap is 1048576 bytes; the rows below go one byte over it and the last load meets it
    // exactly.
    constexpr size_t kSizeCap = 1024 * 1024;
    constexpr int kManyAttributes = 20000;
    const std::string style = std::string(kStyleDir) + kPlain;
    const std::string diversity = kDiversityDir + diversityOf(kPlain);
    // The tab is still open when the page ends, so this is short but not well formed.
    const std::string unparsable = "<page><tab></page>";
    markDocuments();
    root.setMachineInfo(1);
    const std::string styleText = root.read(style);
    const std::string diversityText = root.read(diversity);

    // The expected results come from real loads of a broken document, so the rows compare with how
    // the loader treats bad XML and not with a fixed text. The style is restored before the
    // diversity is broken, which keeps each result down to one bad document.
    root.write(style, unparsable);
    load(1, module("(always=1)"));
    // A copy is needed because the next load releases the text that conf points to.
    const std::string unparsedStyle = conf.szUIStyle;
    root.write(style, styleText);
    root.write(diversity, unparsable);
    load(1, module("(always=1)"));
    const std::string unparsedDiversity = conf.szUIStyle;
    // Makes sure that the second reference is a style without its addition, not an empty text that
    // would match for another reason.
    ASSERT_EQ(std::string(kPlain) + ", -", chosenDocuments());

    const struct {
        const char* what;
        std::string styleText;
        std::string diversityText;
        std::string expected;
    } rows[] = {
        {"style beyond the size cap", padded(styleText, kSizeCap + 1), diversityText, unparsedStyle},
        {"style with many attributes", manyAttributes(kManyAttributes), diversityText, unparsedStyle},
        {"diversity beyond the size cap", styleText, padded(diversityText, kSizeCap + 1), unparsedDiversity},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        root.write(style, row.styleText);
        root.write(diversity, row.diversityText);
        load(1, module("(always=1)"));
        EXPECT_EQ(row.expected, conf.szUIStyle);
    }

    // Both documents at exactly the cap still load and merge, so the limit itself is allowed.
    root.write(style, padded(styleText, kSizeCap));
    root.write(diversity, padded(diversityText, kSizeCap));
    load(1, module("(always=1)"));
    EXPECT_EQ(std::string(kPlain) + ", " + diversityOf(kPlain), chosenDocuments()) << "a document at the cap loads";
}

TEST_F(StyleLoad, ReleaseFreesTheTextsAndCanBeRepeated)
{
    load(1, module("(always=1)"));
    // The texts come from strdup because the release frees them, while the array is on the stack
    // and must not be freed. The null common text of the second entry has to be tolerated.
    UILanguage languages[2] = {{1, "en", strdup("en-text"), strdup("en-common")},
                               {2, "de", strdup("de-text"), nullptr}};
    conf.pstUILanguage = languages;
    conf.nUILanguageSum = 2;
    uinitSysConf(&conf);
    EXPECT_EQ(nullptr, conf.szUIStyle);
    EXPECT_EQ(nullptr, languages[0].szCommonFile);
    EXPECT_EQ(nullptr, languages[1].szLanguageFile);
    // The second release finds null pointers in the record and in the entries, so nothing is freed
    // twice.
    uinitSysConf(&conf);
    // TearDown releases conf once more after this array has gone out of scope, so the pointer must
    // not survive the test.
    conf.pstUILanguage = nullptr;
    uinitSysConf(nullptr);
}

} // namespace
