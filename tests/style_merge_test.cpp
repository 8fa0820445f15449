// The style-diversity merge: which blocks apply, the tab operations, the merge file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "SensorFile.h"
#include "TestSupport.h"
#include "TiXmlDocumentEx.h"
#include "sensor.h"

namespace {

// Merges style-diversity documents into a style with mergeStyle and checks the resulting tabs, the
// console output and the file written on the way. merge() prepares the configuration and the
// texts, mergeBlock() narrows that to one block applied to a fixed three-tab style, and tabKeys()
// reduces a result to its tab order. A block's attributes are compared with the module's detail
// text to decide whether its operations run. Further tests call updateStyleTab directly, and the
// StyleDocument tests check which texts TiXmlDocumentEx accepts and how it writes them, without
// any files.
constexpr char kAssertTag[] = "[sensor assert]";
constexpr char kMergeFile[] = "/tmp/merge_style.xml";
// Only tab b has content, so a replacement that kept the old setting would show as id="1" in the
// result.
constexpr char kThreeTabs[] =
    "<page><tab key=\"a\"/><tab key=\"b\"><setting id=\"1\" value=\"2\"/></tab><tab key=\"c\"/></page>";
// Serves as the sign that a block was applied: the keys turn from "a,b,c" into "a,c".
constexpr char kDeleteB[] = "<Delete tab_key=\"b\"/>";
// Some other user of the machine ("nobody").
constexpr uid_t kOtherOwner = 65534;

// Owns a malloc'd style text as initSysConf hands it to the merge.
struct StyleText {
    explicit StyleText(const std::string& text) : data(strdup(text.c_str())) { }
    // mergeStyle receives the address of data, so this frees whichever text the pointer holds
    // after the merge, not necessarily the one allocated above.
    ~StyleText() { std::free(data); }
    // A copy would hold the same pointer and free it a second time.
    StyleText(const StyleText&) = delete;
    StyleText& operator=(const StyleText&) = delete;
    char* data;
};

class StyleMerge : public ::testing::Test {
protected:
    // The merged style text, with what the merge printed in printed.
    std::string merge(const std::string& style, const std::string& diversity, const std::string& detail)
    {
        // The configuration starts zeroed and snprintf cuts the detail to its field, so the text
        // is terminated at any length.
        ModuleConfig config{};
        std::snprintf(config.szDetail, sizeof(config.szDetail), "%s", detail.c_str());
        StyleText text(style);
        std::string divText = diversity;
        StdoutCapture capture;
        EXPECT_EQ(SNS_SUCCESS, mergeStyle(&config, &text.data, &divText[0]));
        printed = capture.text();
        EXPECT_NE(nullptr, text.data);
        // EXPECT_NE lets the test go on, and a std::string must not be built from a null pointer,
        // hence the empty fallback.
        return text.data ? text.data : "";
    }

    // The merge of one block <block attributes>operations</block> into kThreeTabs.
    std::string mergeBlock(const std::string& attributes, const std::string& operations, const std::string& detail)
    {
        return merge(kThreeTabs, "<block " + attributes + ">" + operations + "</block>", detail);
    }

    DeviceRoot root;
    std::string printed;
};

// The "key" of each tab of the style text, in order, comma-separated; "-" for a tab without one.
std::string tabKeys(const std::string& style)
{
    TiXmlDocumentEx doc;
    // A text that does not parse gives a marker of its own, so it cannot be mistaken for a root
    // without tabs, which gives an empty string.
    if (!doc.LoadMem(style.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement())
        return "<no document>";
    std::string keys;
    for (const TiXmlElement* tab = doc.RootElement()->FirstChildElement(); tab; tab = tab->NextSiblingElement()) {
        const char* key = tab->Attribute("key");
        keys += std::string(keys.empty() ? "" : ",") + (key ? key : "-");
    }
    return keys;
}

std::string wrapped(const std::string& open, int depth, const std::string& close)
{
    // wrapped("<b>", 2, "</b>") gives "<b><b></b></b>". With an empty close it simply repeats
    // open, which makes siblings instead of levels.
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text;
}

TEST_F(StyleMerge, BlockAppliesWhenOneAttributeAgreesWithTheDetailText)
{
    // One agreeing attribute is enough. Texts agree when their first five characters do, so IMX327
    // matches IMX32Z through "IMX32", while the four-character IMX3 does not match IMX327. A
    // comma-separated attribute is tried item by item as well as whole.
    const struct {
        const char* attributes;
        const char* detail;
        bool applies;
    } rows[] = {
        {"isInfrared=\"0\"", "(isInfrared=0)", true},
        {"isInfrared=\"0\"", "(isInfrared=1)", false},
        {"lens=\"1\" isInfrared=\"0\"", "(lens=0)(isInfrared=0)", true}, // only the second matches
        {"iris=\"0\"", "(isInfrared=0)", false}, // the detail lacks the field
        {"sensorType=\"IMX327\"", "(sensorType=IMX32Z)", true}, // six characters, first five agree
        {"sensorType=\"IMX3\"", "(sensorType=IMX327)", false},
        {"v=\"abcd\"", "(v=abc)", false}, // shorter texts must be equal
        {"v=\"abc\"", "(v=abc)", true},
        {"v=\"a,b,c\"", "(v=b)", true},
        {"v=\"a,b,c\"", "(v=d)", false},
        {"v=\"1,2\"", "(v=1,2)", true}, // the whole value agrees
        {"v=\"\"", "(v=)", true},
        {"v=\"0\"", "(v=)", false},
        {"v=\"123456789\"", "(v=123456789012)", true}, // the detail value is cut
        {"", "(v=1)", false}, // no attributes
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.attributes) + " with " + row.detail);
        // Each block carries the same deletion, so the tab list alone tells whether it was
        // applied.
        EXPECT_EQ(row.applies ? "a,c" : "a,b,c", tabKeys(mergeBlock(row.attributes, kDeleteB, row.detail)));
    }
}

TEST_F(StyleMerge, OperationsEditTheFirstTabWithTheirKey)
{
    const struct {
        const char* operations;
        const char* keys;
    } rows[] = {
        {"<Modify tab_key=\"b\"><tab key=\"n\"/></Modify>", "a,n,c"},
        {"<AddAfter tab_key=\"b\"><tab key=\"x\"/></AddAfter>", "a,b,x,c"},
        {"<AddAfter tab_key=\"c\"><tab key=\"x\"/></AddAfter>", "a,b,c,x"}, // after the last tab
        {"<Delete tab_key=\"a\"/>", "b,c"},
        {"<Modify tab_key=\"b\"><tab key=\"n\"/><tab key=\"ignored\"/></Modify>", "a,n,c"},
        {"<modify tab_key=\"b\"><tab key=\"n\"/></modify>", "a,b,c"}, // names are case-sensitive
        {"<Replace tab_key=\"b\"><tab key=\"n\"/></Replace>", "a,b,c"},
        {"<Modify tab_key=\"b\"/>", "a,b,c"}, // nothing to put in
        {"<AddAfter tab_key=\"b\">text only</AddAfter>", "a,b,c"},
        {"<Delete/>", "a,b,c"}, // no tab_key
        {"<Delete tab_key=\"B\"/>", "a,b,c"},
        {"<Delete tab_key=\"z\"/>", "a,b,c"},
        {"<AddAfter tab_key=\"a\"><tab key=\"x\"/></AddAfter><Delete tab_key=\"x\"/>", "a,b,c"}, // in order
        {"<Delete tab_key=\"x\"/><AddAfter tab_key=\"a\"><tab key=\"x\"/></AddAfter>", "a,x,b,c"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.operations);
        // The block always agrees with this detail, so an unchanged "a,b,c" means that the
        // operation itself had no effect or was undone by a later one.
        EXPECT_EQ(row.keys, tabKeys(mergeBlock("v=\"1\"", row.operations, "(v=1)")));
        // Unknown operations, missing keys and empty contents are passed over silently and must
        // not print an assertion.
        EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << printed;
    }
}

TEST_F(StyleMerge, ModifyPutsInACopyOfTheWholeNewTab)
{
    const std::string style = mergeBlock("v=\"1\"",
                                         "<Modify tab_key=\"b\"><tab key=\"b\" label=\"new\"><group><setting id=\"7\" "
                                         "value=\"8\"/></group></tab></Modify>",
                                         "(v=1)");
    EXPECT_NE(std::string::npos, style.find("<tab key=\"b\" label=\"new\">")) << style;
    // The nested setting has to arrive with its new tab. The space before "/>" comes from the XML
    // writer and is not in the text given above.
    EXPECT_NE(std::string::npos, style.find("<setting id=\"7\" value=\"8\" />")) << style;
    // The setting of the old tab b must be gone, because the new tab replaces it and is not
    // blended into it.
    EXPECT_EQ(std::string::npos, style.find("id=\"1\"")) << style;
}

TEST_F(StyleMerge, OnlyTheFirstOfTwoTabsWithOneKeyIsEdited)
{
    const std::string style = merge("<page><tab key=\"b\" label=\"1\"/><tab key=\"b\" label=\"2\"/></page>",
                                    std::string("<block v=\"1\">") + kDeleteB + "</block>", "(v=1)");
    EXPECT_EQ("b", tabKeys(style));
    // The label shows which of the two tabs is left, since their keys are equal.
    EXPECT_NE(std::string::npos, style.find("label=\"2\"")) << style;
}

TEST_F(StyleMerge, TabWithoutKeyNeverMatches)
{
    const std::string style = merge("<page><tab label=\"keyless\"/><tab key=\"\"/></page>",
                                    "<block v=\"1\"><Delete tab_key=\"\"/></block>", "(v=1)");
    // An empty tab_key deletes the tab whose key is empty, but a tab with no key attribute is a
    // different case and stays, shown as "-".
    EXPECT_EQ("-", tabKeys(style));
}

TEST_F(StyleMerge, LaterBlocksSeeTheStyleTheEarlierOnesLeft)
{
    const auto block = [](const char* key, const char* label) {
        return std::string("<block v=\"1\"><Modify tab_key=\"b\"><tab key=\"") + key + "\" label=\"" + label +
            "\"/></Modify></block>";
    };
    // The first block puts in a tab that is again called b, so the second block finds it and its
    // label wins.
    const std::string again = merge(kThreeTabs, block("b", "first") + block("b", "second"), "(v=1)");
    EXPECT_EQ("a,b,c", tabKeys(again));
    EXPECT_NE(std::string::npos, again.find("label=\"second\"")) << again;

    // Here the first block renames b to n, so the second finds no tab b and leaves the style
    // alone.
    const std::string renamed = merge(kThreeTabs, block("n", "first") + block("b", "second"), "(v=1)");
    EXPECT_EQ("a,n,c", tabKeys(renamed));
    EXPECT_EQ(std::string::npos, renamed.find("label=\"second\"")) << renamed;
}

TEST_F(StyleMerge, MergedTextIsTheWritersRenderingEvenWhenNoBlockApplies)
{
    const std::string style = "<page>\n\n   <tab   key='a' />\n</page>";
    const std::string merged = mergeBlock("v=\"1\"", kDeleteB, "(v=2)");
    // Even without a change the style goes through parser and writer, so the result equals a
    // reprint and not the input text.
    EXPECT_EQ(reprinted(kThreeTabs), merged);
    EXPECT_EQ(merged, root.read(kMergeFile)) << "the merge file stays behind";
    // The block has no operations, and nothing is reported because its attribute does not agree
    // with the detail. The same block with "(v=1)" is reported in the bad document test.
    const std::string plain = merge(style, "<block v=\"1\"/>", "(v=2)");
    EXPECT_EQ(reprinted(style), plain);
    // Quotes and blanks are normalized: key='a' with extra spaces comes out as key="a".
    EXPECT_NE(std::string::npos, plain.find("<tab key=\"a\" />")) << plain;
    EXPECT_EQ(std::string::npos, printed.find(kAssertTag)) << printed;
}

TEST_F(StyleMerge, BadDocumentsAreReportedAndLeaveAValidText)
{
    // A bad diversity document leaves the style as its plain reprint, while a bad style ends as an
    // empty text. merge() expects SNS_SUCCESS in both cases, so the failure shows only in the
    // output.
    const struct {
        std::string style;
        std::string diversity;
        const char* reported;
        std::string expected;
    } rows[] = {
        {kThreeTabs, "<block", "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)", reprinted(kThreeTabs)},
        {kThreeTabs, "", "NULL != (node_first = doc_style_div.RootElement())", reprinted(kThreeTabs)},
        {kThreeTabs, "<!-- nothing -->", "NULL != (node_first = doc_style_div.RootElement())", reprinted(kThreeTabs)},
        {kThreeTabs, "<block v=\"1\"/>", "NULL != (node_second = node_first->FirstChildElement())",
         reprinted(kThreeTabs)},
        {"<page><tab", std::string("<block v=\"1\">") + kDeleteB + "</block>",
         "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())", ""},
        {"", "<block v=\"1\"/>", "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)", ""},
        {kThreeTabs, wrapped("<block>", 100000, "</block>"),
         "doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8)", reprinted(kThreeTabs)},
        {wrapped("<page>", 100000, "</page>"), std::string("<block v=\"1\">") + kDeleteB + "</block>",
         "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reported);
        EXPECT_EQ(row.expected, merge(row.style, row.diversity, "(v=1)"));
        EXPECT_NE(std::string::npos, printed.find(std::string(row.reported) + "   ~~~Assertion failed.")) << printed;
    }
}

TEST_F(StyleMerge, WhatIsPlantedAtTheMergeFileIsNeitherFollowedNorUsed)
{
    const std::string victim = root.file("/victim.txt");
    // This local hides the fixture's merge() inside the test, which is why the rows go through
    // mergeBlock().
    const std::string merge = root.file(kMergeFile);
    const struct {
        const char* planted;
        // Each call returns 0 on success, and the loop requires that before it looks at the merge.
        std::function<int()> plant;
    } rows[] = {
        {"link", [&] { return symlink(victim.c_str(), merge.c_str()); }},
        {"hard link", [&] { return link(victim.c_str(), merge.c_str()); }},
        {"fifo", [&] { return mkfifo(merge.c_str(), 0600); }},
        {"directory", [&] { return mkdir(merge.c_str(), 0700); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.planted);
        writeFileBytes(victim, "precious");
        // Clears the object of the previous row, including a directory. For a symbolic link this
        // removes the link and not its target.
        std::filesystem::remove_all(merge);
        ASSERT_EQ(0, row.plant());
        // The merge still gives the right tabs although the file could not be saved, so the result
        // does not depend on the file.
        EXPECT_EQ("a,c", tabKeys(mergeBlock("v=\"1\"", kDeleteB, "(v=1)")));
        EXPECT_EQ("precious", readFileBytes(victim));
        EXPECT_NE(std::string::npos,
                  printed.find("doc_style.SaveFile(\"/tmp/merge_style.xml\")   ~~~Assertion failed."))
            << printed;
    }
}

TEST_F(StyleMerge, MergeFileOfAnotherOwnerIsLeftAlone)
{
    const std::string merge = root.file(kMergeFile);
    const std::string planted = "<page><tab key=\"planted\"/></page>";
    writeFileBytes(merge, planted);
    // An ordinary user may not give a file away, so without that right the case cannot be set up
    // and is skipped.
    if (chown(merge.c_str(), kOtherOwner, kOtherOwner) != 0)
        GTEST_SKIP() << "giving a file to another owner needs privileges";
    EXPECT_EQ("a,c", tabKeys(mergeBlock("v=\"1\"", kDeleteB, "(v=1)")));
    // The planted document must stay byte for byte, and its tab must not turn up in the merged
    // style either.
    EXPECT_EQ(planted, readFileBytes(merge));
    EXPECT_NE(std::string::npos, printed.find("doc_style.SaveFile(\"/tmp/merge_style.xml\")   ~~~Assertion failed."))
        << printed;
}

TEST_F(StyleMerge, DetailTextIsReadOnlyWithinItsField)
{
    ModuleConfig config;
    // Fills the whole structure with non-zero bytes, so no terminator follows the detail text, and
    // a search for one would run beyond the field.
    std::memset(&config, 'x', sizeof(config));
    // Copies the five characters without their terminator; the closing parenthesis alone has to
    // end the value.
    std::memcpy(config.szDetail, "(v=1)", 5);
    StyleText text(kThreeTabs);
    std::string diversity = std::string("<block v=\"1\">") + kDeleteB + "</block>";
    EXPECT_EQ(SNS_SUCCESS, mergeStyle(&config, &text.data, &diversity[0]));
    EXPECT_EQ("a,c", tabKeys(text.data));
}

TEST_F(StyleMerge, MissingTemporaryDirectoryStillGivesTheMergedStyle)
{
    // With the directory gone the merge file cannot be created. The failure is printed and the
    // tabs are still edited.
    std::filesystem::remove_all(root.file("/tmp"));
    EXPECT_EQ("a,c", tabKeys(mergeBlock("v=\"1\"", kDeleteB, "(v=1)")));
    EXPECT_NE(std::string::npos, printed.find(kAssertTag)) << printed;
}

TEST_F(StyleMerge, UpdateStyleTabOnAnEmptyDocumentChangesNothing)
{
    TiXmlDocument empty;
    TiXmlElement tab("tab");
    StdoutCapture capture;
    // An empty document has no tab to place anything after, so the new tab is not added as a root,
    // and the call still succeeds. A null document is accepted in the same way.
    EXPECT_EQ(SNS_SUCCESS, updateStyleTab(&empty, "AddAfter", "a", &tab));
    EXPECT_EQ(SNS_SUCCESS, updateStyleTab(nullptr, "Delete", "a", nullptr));
    EXPECT_EQ(nullptr, empty.RootElement());
    EXPECT_NE(std::string::npos,
              capture.text().find("NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"));
}

TEST(StyleDocument, LoadMemRefusesNestingBeyondTheLimitAndCountsOnlyElements)
{
    // At 300 levels this is over the limit of 256, so wherever it loads inside a comment or CDATA
    // its tags were not counted as elements.
    const std::string deep = wrapped("<b>", 300, "</b>");
    const struct {
        std::string text;
        bool loads;
    } rows[] = {
        {wrapped("<b>", 256, "</b>"), true},
        {wrapped("<b>", 257, "</b>"), false},
        {wrapped("<b x=\"/>\">", 257, "</b>"), false}, // a quoted "/>" does not close the tag
        {wrapped("<b x='>'>", 257, "</b>"), false},
        {"<a>" + wrapped("<b/>", 300, "") + "</a>", true}, // siblings, not levels
        {"<a><!--" + deep + "--></a>", true},
        {"<a><![CDATA[" + deep + "]]></a>", true},
        {"<?xml version=\"1.0\"?><!DOCTYPE a><a/>", true},
        // Texts the parser could read otherwise than the depth scan are refused.
        {"<?xml version=\"> <!-- \" ?>" + deep + "-->", false},
        {"<a x=\"<b>\"/>", false},
        {wrapped("</x>", 10, "") + wrapped("<b>", 260, "</b>"), false}, // stray end tags close nothing
        {"<1 x='>" + deep + "'>", false}, // "<1" is not an element
        {"", false},
        {"<a>", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        TiXmlDocumentEx doc;
        // The document starts with content, so a refusal has to clear it and not merely leave the
        // old element in place.
        ASSERT_TRUE(doc.LoadMem("<old/>", TIXML_ENCODING_UTF8));
        EXPECT_EQ(row.loads, doc.LoadMem(row.text.c_str(), TIXML_ENCODING_UTF8));
        if (!row.loads) {
            EXPECT_EQ(nullptr, doc.FirstChild()) << "a refused text leaves the document empty";
        }
    }
    TiXmlDocumentEx doc;
    EXPECT_FALSE(doc.LoadMem(nullptr, TIXML_ENCODING_UTF8));
}

// An element with n attributes, each value holding markup the count must step over.
std::string elementWithAttributes(int n)
{
    std::string text = "<a";
    // Each value contains an equals sign, single quotes and ">", so a count that looked for those
    // characters without tracking the double quotes would go wrong. The numbered names keep the
    // attributes distinct.
    for (int i = 0; i < n; ++i)
        text += " k" + std::to_string(i) + "=\"x=y '=' >\"";
    return text + "/>";
}

TEST(StyleDocument, LoadMemRefusesAnElementWithMoreAttributesThanTheCap)
{
    const struct {
        std::string text;
        bool loads;
    } rows[] = {
        {elementWithAttributes(256), true},
        {elementWithAttributes(257), false},
        {"<r>" + wrapped(elementWithAttributes(200), 50, "") + "</r>", true}, // the cap is per element
        {"<r><b>" + elementWithAttributes(257) + "</b></r>", false},
        {"<r><!--" + elementWithAttributes(300) + "--></r>", true}, // a comment holds no element
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.substr(0, 60));
        TiXmlDocumentEx doc;
        EXPECT_EQ(row.loads, doc.LoadMem(row.text.c_str(), TIXML_ENCODING_UTF8));
        // A refused text must leave no partly built element behind.
        EXPECT_EQ(row.loads, doc.FirstChild() != nullptr);
    }
}

TEST(StyleDocument, GetXmlStringReplacesTheText)
{
    TiXmlDocumentEx doc;
    ASSERT_TRUE(doc.LoadMem("<a  k='1'><b/></a>", TIXML_ENCODING_UTF8));
    std::string out = "old";
    doc.getXmlString(out);
    // The old content of out is gone, not appended to. The writer indents by four spaces, closes
    // empty elements with " />" and ends with a newline.
    EXPECT_EQ("<a k=\"1\">\n    <b />\n</a>\n", out);
}

} // namespace
