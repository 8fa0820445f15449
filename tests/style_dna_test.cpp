// Styling of the UI style by the layer's dynamic parameters, the placeholders, and the tree
// operations by setting id.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ISensorController.h"
#include "SensorFile.h"
#include "SimIsp.h"
#include "TestSupport.h"
#include "TiXmlDocumentEx.h"

namespace {

// Builds small style pages, tells the simulated layer which commands are dynamic and what range
// each has, and runs getDnaStyle over them. The result is parsed again and read by setting id, so
// the checks do not depend on how the text is printed. getDnaStyle returns SNS_SUCCESS even when a
// step inside fails, so failures are looked for in the captured output. The last group of tests
// calls the tree functions directly on a loaded document.
constexpr int kCameraId = 1;
// getDnaStyle takes the camera id and asks the layer for the channel one below it, so camera 1 is
// set up through channel 0.
constexpr int kChannel = kCameraId - 1;
constexpr int kFailed = -1;
// Stands for a missing setting or attribute; none of the styles or ranges here uses it as a real
// value.
constexpr int kNotFound = -999;
constexpr char kAssertTag[] = "[sensor assert]";
constexpr char kItemsLine[] = "dnaParamList.items_cnt";

// valueAttribute is inserted as it stands right after the id, so it brings its own leading space.
// An empty one gives a setting without a value.
std::string combo(int id, const char* valueAttribute, const std::vector<int>& indexes)
{
    std::ostringstream text;
    text << "<setting id=\"" << id << "\"" << valueAttribute << ">";
    for (int index : indexes)
        text << "<item index=\"" << index << "\"/>";
    text << "</setting>";
    return text.str();
}

std::string page(const std::string& settings) { return "<page><tab key=\"t\">" + settings + "</tab></page>"; }

// Turns a list into one text so that a failed comparison prints both lists whole: {0, 2} becomes
// "0 2 " and an empty list an empty text.
std::string joined(const std::vector<int>& values)
{
    std::ostringstream text;
    for (int value : values)
        text << value << " ";
    return text.str();
}

// A parsed styled text, read by setting id.
class Styled {
public:
    // The parse result is not checked; if there is no root element, settings() finds nothing and
    // value() gives kNotFound.
    explicit Styled(const std::string& text) { m_doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8); }

    // Every setting with the id, in document order.
    std::vector<const TiXmlElement*> settings(int id) const
    {
        // The pointers lead into m_doc, so they may be used only as long as this Styled object
        // lives.
        std::vector<const TiXmlElement*> found;
        collect(m_doc.RootElement(), id, found);
        return found;
    }
    int value(int id) const
    {
        const auto found = settings(id);
        // QueryIntAttribute leaves its argument alone when the attribute is missing, so kNotFound
        // covers both a missing setting and a setting without a value. With several matches the
        // first one counts.
        int value = kNotFound;
        if (!found.empty())
            found.front()->QueryIntAttribute("value", &value);
        return value;
    }
    std::vector<int> indexes(int id) const
    {
        std::vector<int> result;
        const auto found = settings(id);
        for (const TiXmlElement* item = found.empty() ? nullptr : found.front()->FirstChildElement(); item;
             item = item->NextSiblingElement()) {
            // Reset for each child, so a child without an index shows up as kNotFound in the list
            // instead of repeating the index before it.
            int index = kNotFound;
            item->QueryIntAttribute("index", &index);
            result.push_back(index);
        }
        return result;
    }

private:
    // Walks siblings in the loop and children by recursion, parent before child, which gives
    // document order. It also looks inside a match, unlike the searches under test, so nested
    // duplicates are not hidden.
    static void collect(const TiXmlElement* element, int id, std::vector<const TiXmlElement*>& found)
    {
        for (; element; element = element->NextSiblingElement()) {
            int elementId = kNotFound;
            if (element->QueryIntAttribute("id", &elementId) == TIXML_SUCCESS && elementId == id)
                found.push_back(element);
            collect(element->FirstChildElement(), id, found);
        }
    }

    TiXmlDocumentEx m_doc;
};

// The layer's settings and the beaway flag are set through free functions and outlive a test. They
// are reset on both sides, so no test depends on the one before it or leaves anything to the next.
class DnaStyle : public ::testing::Test {
protected:
    void SetUp() override { resetProcessorAndOffers(); }
    void TearDown() override { resetProcessorAndOffers(); }

    // The styled text of style; what was printed meanwhile lands in printed.
    std::string styled(const std::string& style, bool showWdr = false)
    {
        std::string out;
        StdoutCapture capture;
        EXPECT_EQ(SNS_SUCCESS, getDnaStyle(kCameraId, style.c_str(), out, showWdr));
        // Overwritten by each call, so a check of printed concerns only the latest styled().
        printed = capture.text();
        return out;
    }

    DeviceRoot root;
    std::string printed;
};

// Kept items stay in the style's order whatever the order of the allowed values, and an allowed
// value that the style lacks, such as 7, adds no item. The value becomes 9 although 9 is neither
// allowed nor among the items: the default is taken unchecked.
TEST_F(DnaStyle, ComboItemsKeepOnlyTheAllowedValuesAndTheValueBecomesTheDefault)
{
    const struct {
        std::vector<int32_t> allowed;
        std::vector<int> kept;
    } rows[] = {
        {{0, 2}, {0, 2}}, {{2, 0, 2, 2}, {0, 2}}, // any order, duplicates
        {{}, {}},         {{3, 1, 0, 2}, {0, 1, 2, 3}}, {{7}, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE("allowed " + joined(std::vector<int>(row.allowed.begin(), row.allowed.end())));
        simisp::setDynamicCommands(kChannel, {KEY_BRIGHTNESS});
        simisp::setRange(kChannel, KEY_BRIGHTNESS, 9, row.allowed);
        const Styled out(styled(page(combo(KEY_BRIGHTNESS, " value=\"1\"", {0, 1, 2, 3}))));
        EXPECT_EQ(joined(row.kept), joined(out.indexes(KEY_BRIGHTNESS)));
        EXPECT_EQ(9, out.value(KEY_BRIGHTNESS));
        EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << printed;
    }
}

TEST_F(DnaStyle, WithoutDynamicCommandsTheStyleIsOnlyReprinted)
{
    const std::string style = page(combo(KEY_MAX_SHUTTER, " value=\"3\"", {0, 1}) + "<note id=\"10\" value=\"0\"/>" +
                                   "<note id=\"11\" value=\"0\"/>");
    simisp::setDynamicCommands(kChannel, {});
    // Compared with the reprinted style and not with the style itself, because even an untouched
    // style passes through the parser and printer.
    EXPECT_EQ(reprinted(style), styled(style));
    simisp::setDynamicCommands(kChannel, {KEY_SATURATION}); // no setting has it
    simisp::setRange(kChannel, KEY_SATURATION, 1, {1});
    EXPECT_EQ(reprinted(style), styled(style));
}

// A placeholder stands in while its setting is not offered. The WDR flag comes in as an argument
// and removes id 10; the beaway flag is set beforehand by a function and removes id 11.
TEST_F(DnaStyle, PlaceholdersGoWithTheirFlags)
{
    const std::string style = page("<note id=\"10\" value=\"0\"/><note id=\"11\" value=\"0\"/>");
    simisp::setDynamicCommands(kChannel, {});
    const struct {
        bool showWdr;
        bool showBeaway;
        bool has10;
        bool has11;
    } rows[] = {{false, false, true, true},
                {true, false, false, true},
                {false, true, true, false},
                {true, true, false, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "wdr " << row.showWdr << " beaway " << row.showBeaway);
        setshowBeawayFalg(row.showBeaway);
        const Styled out(styled(style, row.showWdr));
        EXPECT_EQ(row.has10, !out.settings(KEY_EMPTY1).empty());
        EXPECT_EQ(row.has11, !out.settings(KEY_EMPTY2).empty());
    }
}

// The node search ends on the last match and one node is deleted per flag, so the placeholder with
// value 1 is left.
TEST_F(DnaStyle, OnlyTheLastOfTwoPlaceholdersIsRemoved)
{
    simisp::setDynamicCommands(kChannel, {});
    const std::string style = page("<note id=\"10\" value=\"1\"/><note id=\"10\" value=\"2\"/>");
    const Styled out(styled(style, true));
    ASSERT_EQ(1u, out.settings(KEY_EMPTY1).size());
    EXPECT_EQ(1, out.value(KEY_EMPTY1));
}

// For these three keys the style's own value wins if the range allows it. With {3, 5, 8} the value
// 5 stays; with {3, 8} it gives way to the default 8. A missing value counts as 0, so it becomes 0
// with {0, 8} and 8 with {3, 8}.
TEST_F(DnaStyle, PrecedenceKeysKeepTheirStyleValueWhenTheLayerAllowsIt)
{
    const int kDefault = 8;
    const struct {
        const char* valueAttribute;
        std::vector<int32_t> allowed;
        int expected;
        bool printsItems;
    } rows[] = {
        {" value=\"5\"", {3, 5, 8}, 5, true},
        {" value=\"5\"", {3, 8}, kDefault, true},
        {" value=\"100\"", {3, 8, 100}, kDefault, false}, // 100 is never kept
        {"", {0, 8}, 0, true}, // no value reads as 0
        {"", {3, 8}, kDefault, true},
    };
    for (int key : {KEY_MAX_SHUTTER, KEY_FIX_SHUTTER, KEY_AUTO_FOCUS_NEAR_LIMIT}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(testing::Message() << "key " << key << row.valueAttribute << " allowed "
                                            << joined(std::vector<int>(row.allowed.begin(), row.allowed.end())));
            // Brightness goes first to put the key under test at position 1, so the header checked
            // below must carry the command's real index and not a fixed 0.
            simisp::setDynamicCommands(kChannel, {KEY_BRIGHTNESS, static_cast<u32>(key)});
            simisp::setRange(kChannel, KEY_BRIGHTNESS, 1, {1});
            simisp::setRange(kChannel, key, kDefault, row.allowed);
            const Styled out(styled(page(combo(key, row.valueAttribute, {0, 3, 5, 8}))));
            EXPECT_EQ(row.expected, out.value(key));
            EXPECT_EQ(row.printsItems, printed.find(kItemsLine) != std::string::npos) << printed;
            if (row.printsItems) {
                const std::string header =
                    "dnaCmdList.cmd_list[1] = dnaParamList.items_cnt(" + std::to_string(row.allowed.size()) + ")\n";
                EXPECT_NE(std::string::npos, printed.find(header)) << printed;
                EXPECT_NE(std::string::npos, printed.find(" dnaParamList.item[0] = " + std::to_string(row.allowed[0])))
                    << printed;
            }
        }
    }
}

TEST_F(DnaStyle, EverySettingWithTheIdIsStyled)
{
    simisp::setDynamicCommands(kChannel, {KEY_IRIS_POSITION});
    simisp::setRange(kChannel, KEY_IRIS_POSITION, 2, {2});
    // The two settings lie at different depths and in different tabs. Each starts with one item
    // that is not allowed, and both must end with item 2 alone, so styling has to go on after the
    // first match.
    const Styled out(styled("<page><tab>" + combo(KEY_IRIS_POSITION, " value=\"0\"", {0, 2}) + "</tab><tab><group>" +
                            combo(KEY_IRIS_POSITION, " value=\"1\"", {1, 2}) + "</group></tab></page>"));
    const auto found = out.settings(KEY_IRIS_POSITION);
    ASSERT_EQ(2u, found.size());
    for (const TiXmlElement* setting : found) {
        EXPECT_STREQ("2", setting->Attribute("value"));
        ASSERT_NE(nullptr, setting->FirstChildElement());
        EXPECT_STREQ("2", setting->FirstChildElement()->Attribute("index"));
        EXPECT_EQ(nullptr, setting->FirstChildElement()->NextSiblingElement());
    }
}

// Only 0 is allowed, so item 1 is removed; the hint has no index and ends the filtering, and item
// 2 stays although it is not allowed. The value is still set to the default 4, and the failure of
// this command does not hold up the next one.
TEST_F(DnaStyle, ChildWithoutIndexStopsTheFilteringAndIsReported)
{
    simisp::setDynamicCommands(kChannel, {KEY_BRIGHTNESS, KEY_SATURATION});
    simisp::setRange(kChannel, KEY_BRIGHTNESS, 4, {0});
    simisp::setRange(kChannel, KEY_SATURATION, 6, {6});
    const std::string style =
        page("<setting id=\"34\" value=\"1\"><item index=\"1\"/><hint/><item index=\"2\"/></setting>" +
             combo(KEY_SATURATION, " value=\"0\"", {5, 6}));
    const Styled out(styled(style));
    EXPECT_EQ(4, out.value(KEY_BRIGHTNESS));
    EXPECT_EQ(joined({kNotFound, 2}), joined(out.indexes(KEY_BRIGHTNESS))) << "item 1 removed, the rest left";
    EXPECT_EQ(joined({6}), joined(out.indexes(KEY_SATURATION))) << "the next command is still styled";
    EXPECT_NE(std::string::npos,
              printed.find("SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], "
                           "&dnaParamList)   ~~~Assertion failed."))
        << printed;
}

TEST_F(DnaStyle, LayerFailuresAreReported)
{
    const std::string style = page(combo(KEY_BRIGHTNESS, " value=\"3\"", {0, 3}) + "<note id=\"10\" value=\"0\"/>");
    simisp::setDynamicCommands(kChannel, {KEY_BRIGHTNESS});
    simisp::setRange(kChannel, KEY_BRIGHTNESS, 0, {0});

    simisp::failCommand(kChannel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, kFailed);
    // Without a command list the value keeps its 3. WDR is shown in this call, so the check for id
    // 10 proves that placeholders are handled even after the failed query.
    const Styled listFailed(styled(style, true));
    EXPECT_EQ(3, listFailed.value(KEY_BRIGHTNESS)) << "no command is styled";
    EXPECT_TRUE(listFailed.settings(KEY_EMPTY1).empty()) << "the placeholders still go";
    EXPECT_NE(std::string::npos,
              printed.find("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, "
                           "IA_CMD_OPT_GET, (void*)(&dnaCmdList))   ~~~Assertion failed."))
        << printed;

    // The failure of the list query has to be lifted first; otherwise no command would be reached
    // and the range query would never be made.
    simisp::clearFailures();
    simisp::failCommand(kChannel, KEY_BRIGHTNESS, IA_CMD_OPT_GET_PARAM_RNAGE, kFailed);
    const Styled rangeFailed(styled(style));
    EXPECT_EQ(0, rangeFailed.value(KEY_BRIGHTNESS)) << "styled from the cleared range";
    // The range set above allows 0, so item 0 would have stayed had that range been used. An empty
    // list shows that a failed query leaves a cleared range with no allowed values.
    EXPECT_TRUE(rangeFailed.indexes(KEY_BRIGHTNESS).empty());
    EXPECT_NE(std::string::npos,
              printed.find("SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], "
                           "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))   ~~~Assertion failed."))
        << printed;
}

TEST_F(DnaStyle, CountsBeyondTheRecordsAreClamped)
{
    // The raw records carry counts far above the entries they hold. Every entry is filled with a
    // usable value, so work up to the limit has a known result: one range query per list entry,
    // and only item 1 kept.
    ia_dynamic_params_cmds_st list{};
    list.cmd_cnt = 100000;
    for (u32& cmd : list.cmd_list)
        cmd = KEY_BRIGHTNESS;
    simisp::setRawCommandList(kChannel, list);
    ia_dynamic_params_attr_st range{};
    range.default_value = 1;
    range.items_cnt = 5000;
    for (s32& item : range.item)
        item = 1;
    simisp::setRawRange(kChannel, KEY_BRIGHTNESS, range);
    // Earlier calls are dropped so that the count below covers this one styling alone.
    simisp::clearCalls();

    const Styled out(styled(page(combo(KEY_BRIGHTNESS, " value=\"0\"", {0, 1, 2}))));
    EXPECT_EQ(static_cast<size_t>(IA_DYNAMIC_CMDS_MAX),
              simisp::callsOf(KEY_BRIGHTNESS, IA_CMD_OPT_GET_PARAM_RNAGE).size());
    EXPECT_EQ(joined({1}), joined(out.indexes(KEY_BRIGHTNESS)));
}

TEST_F(DnaStyle, StyleThatDoesNotParseGivesAnEmptyText)
{
    // An empty text, unclosed elements and plain words all fail to parse, yet styled() still
    // expects SNS_SUCCESS; the empty result and the printed assertion are the signs of failure.
    for (const char* style : {"", "<page><tab>", "not xml at all"}) {
        SCOPED_TRACE(style);
        EXPECT_EQ("", styled(style));
        EXPECT_NE(std::string::npos,
                  printed.find("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)   ~~~Assertion failed."));
    }
    // Called directly because the styled() helper takes a std::string, which cannot carry a null
    // pointer.
    std::string out;
    StdoutCapture capture;
    EXPECT_EQ(SNS_SUCCESS, getDnaStyle(kCameraId, nullptr, out, true));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos, capture.text().find("objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8)"));
}

// The document owns all nodes, so pointers found in it stay good only until the node is deleted or
// another text is loaded.
class SettingTree : public ::testing::Test {
protected:
    void load(const std::string& text) { ASSERT_TRUE(doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8)) << text; }
    TiXmlElement* root() { return doc.RootElement(); }
    TiXmlDocumentEx doc;
};

// Three settings read as id 7. The one with value 2 lies inside a match and is skipped, and " 7x"
// is read as the number 7, so its value 3, the last match, replaces the 1 found first.
TEST_F(SettingTree, ValueAndNodeSearchesTakeTheLastMatchAndDoNotLookInsideAMatch)
{
    load("<page><s id=\"7\" value=\"1\"><s id=\"7\" value=\"2\"/></s><t><s id=\" 7x\" value=\"3\"/></t>"
         "<s id=\"8\" value=\"4\"/></page>");
    int nVal = kNotFound;
    EXPECT_EQ(SNS_SUCCESS, getDnaValbyCmdId(root(), 7, nVal));
    EXPECT_EQ(3, nVal);
    TiXmlElement* node = nullptr;
    EXPECT_EQ(SNS_SUCCESS, getNodebyCmdId(root(), 7, node));
    ASSERT_NE(nullptr, node);
    EXPECT_STREQ("3", node->Attribute("value"));

    // A search without a match also returns SNS_SUCCESS and leaves its output alone. Callers must
    // therefore preset the output and look at it, not at the return code; a null root behaves the
    // same way.
    nVal = kNotFound;
    node = nullptr;
    EXPECT_EQ(SNS_SUCCESS, getDnaValbyCmdId(root(), 9, nVal));
    EXPECT_EQ(SNS_SUCCESS, getNodebyCmdId(root(), 9, node));
    EXPECT_EQ(kNotFound, nVal);
    EXPECT_EQ(nullptr, node);
    EXPECT_EQ(SNS_SUCCESS, getDnaValbyCmdId(nullptr, 7, nVal));
    EXPECT_EQ(SNS_SUCCESS, getNodebyCmdId(nullptr, 7, node));
    EXPECT_EQ(SNS_SUCCESS, doDnaStyle(nullptr, 7, nullptr));
}

// The range is needed only once a setting matches, so a null range passes for the absent id 8 and
// fails for id 7.
TEST_F(SettingTree, DoDnaStyleWithoutARangeFailsOnlyOnAMatch)
{
    load("<page><s id=\"7\" value=\"1\"/></page>");
    EXPECT_EQ(SNS_SUCCESS, doDnaStyle(root(), 8, nullptr));
    EXPECT_EQ(kFailed, doDnaStyle(root(), 7, nullptr));
}

TEST_F(SettingTree, DeleteNodeRemovesANestedSettingButNeverTheRoot)
{
    load("<page><tab><s id=\"1\" value=\"1\"><item index=\"0\"/></s></tab></page>");
    TiXmlElement* node = nullptr;
    getNodebyCmdId(root(), 1, node);
    EXPECT_EQ(kFailed, DeleteNode(nullptr, node));
    EXPECT_EQ(kFailed, DeleteNode(root(), nullptr));
    EXPECT_EQ(SNS_SUCCESS, DeleteNode(root(), node));
    // The node was just deleted, so the old pointer must not be used. Clearing it is also needed
    // for the check, because a search that finds nothing would leave it in place.
    node = nullptr;
    getNodebyCmdId(root(), 1, node);
    EXPECT_EQ(nullptr, node);
    // Success is returned for the root as well although it stays, so the return code alone does
    // not prove a removal.
    EXPECT_EQ(SNS_SUCCESS, DeleteNode(root(), root()));
    EXPECT_NE(nullptr, root());
}

// Each switch gets the other's id as its enable_list: 112 names 128 and 128 names 112. Both
// settings with id 112 are changed, not just the last one, and the third command changes nothing
// yet still succeeds.
TEST_F(SettingTree, ModifyNodebyCmdIdLinksTheCompensationSwitches)
{
    load("<page><s id=\"112\"/><g><s id=\"128\"/><s id=\"112\"/></g><s id=\"113\"/></page>");
    for (int cmd : {KEY_HLC_SWITCH, KEY_BLC_SWITCH, KEY_HLC_STRG})
        EXPECT_EQ(SNS_SUCCESS, ModifyNodebyCmdId(root(), cmd));
    std::string out;
    doc.getXmlString(out);
    EXPECT_EQ(reprinted("<page><s id=\"112\" enable_list=\"128\"/><g><s id=\"128\" enable_list=\"112\"/>"
                        "<s id=\"112\" enable_list=\"128\"/></g><s id=\"113\"/></page>"),
              out);
}

TEST_F(SettingTree, SearchesReachTheDeepestAllowedNesting)
{
    // The outermost of the 250 elements is the root, and the setting lies inside the innermost.
    // Both the parser and the search have to get through every level for 42 to be found.
    const int kDepth = 250;
    std::string text;
    for (int i = 0; i < kDepth; ++i)
        text += "<g>";
    text += "<s id=\"5\" value=\"42\"/>";
    for (int i = 0; i < kDepth; ++i)
        text += "</g>";
    load(text);
    int nVal = 0;
    getDnaValbyCmdId(root(), 5, nVal);
    EXPECT_EQ(42, nVal);
}

} // namespace
