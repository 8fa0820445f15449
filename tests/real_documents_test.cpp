// Every XML document under /usr/share as style and style-diversity document: merge, styling, records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "ISensorController.h"
#include "SensorFile.h"
#include "SimIsp.h"
#include "TestSupport.h"
#include "TiXmlDocumentEx.h"
#include "sensor.h"

namespace {

namespace fs = std::filesystem;

constexpr char kSearchedTree[] = "/usr/share";
constexpr char kXmlExtension[] = ".xml";
// Enough for every document of a usual machine; the largest few are catalogues of megabytes.
constexpr size_t kMaxDocuments = 1500;
constexpr uintmax_t kMaxDocumentBytes = 256 * 1024;

constexpr int kDecimalBase = 10;
constexpr int kCameraId = 1;
constexpr int kLayerChannel = kCameraId - 1;
// The controller's factory array (room for the key-command table's capacity at the first init),
// and one that a whole settings page overfills.
constexpr u32 kFactoryCapacities[] = {150, 8};
constexpr KeyVal kGuard = {0xFEEDFACEu, 0x0BADF00D};

// Every setting the layer reports as dynamic offers these values, with the first as default.
const std::vector<int32_t> kAllowedValues = {1, 0};

constexpr char kReferenceStyle[] = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
constexpr char kReferenceDiversity[] = "/hd1/moduleConfig/sensorConfig/styleDiversity/StyleDiversity.xml";
// No detail field: no variant block can apply, so the merge only re-renders the style.
constexpr char kNoDetail[] = "";
// A settings page of twelve settings (more than the smaller factory array holds), and the block
// that puts a document into it as a tab: the tab it follows, its condition.
constexpr char kSmallPage[] =
    "<sensorStyle><tab key=\"image\">"
    "<setting id=\"34\" value=\"50\"/><setting id=\"2337\" value=\"50\"/><setting id=\"2353\" value=\"50\"/>"
    "<setting id=\"2321\" value=\"50\"/><setting id=\"2384\" value=\"0\"/><setting id=\"16\" value=\"0\"/>"
    "</tab><tab key=\"exposure\">"
    "<setting id=\"49\" value=\"6\"><item index=\"5\"/><item index=\"6\"/></setting><setting id=\"50\" value=\"6\"/>"
    "<setting id=\"65\" value=\"30\"/><setting id=\"66\" value=\"0\"/><setting id=\"10\" value=\"0\"/>"
    "<setting id=\"11\" value=\"0\"/></tab></sensorStyle>";
constexpr char kEditedTab[] = "image";
constexpr char kBlockField[] = "isInfrared";
constexpr char kBlockValue[] = "1";
constexpr char kBlockDetail[] = "(isInfrared=1)";

constexpr char kSilentDiagnostics[] = "-1\n0\n";

struct Document {
    std::string path;
    std::string text;
};

// The XML files under the tree in path order, at most kMaxDocuments of at most kMaxDocumentBytes.
std::vector<Document> machineDocuments()
{
    std::vector<std::string> paths;
    std::error_code ec;
    const auto options = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(kSearchedTree, options, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code fileEc;
        if (it->path().extension() == kXmlExtension && it->is_regular_file(fileEc) &&
            it->file_size(fileEc) <= kMaxDocumentBytes && !fileEc)
            paths.push_back(it->path().string());
    }
    std::sort(paths.begin(), paths.end());
    paths.resize(std::min(paths.size(), kMaxDocuments));
    std::vector<Document> documents;
    for (const std::string& path : paths)
        documents.push_back({path, readFileBytes(path)});
    return documents;
}

const std::vector<Document>& documents()
{
    static const std::vector<Document> found = machineDocuments();
    return found;
}

// The document as the document writer saves it to a file; empty when it does not parse.
std::string saved(const std::string& text)
{
    TiXmlDocumentEx doc;
    if (!doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8))
        return std::string();
    char* bytes = nullptr;
    size_t size = 0;
    FILE* file = open_memstream(&bytes, &size);
    doc.SaveFile(file);
    std::fclose(file);
    const std::string out(bytes, size);
    std::free(bytes);
    return out;
}

// The document as the document printer gives it as text; empty when it does not parse.
std::string printed(const std::string& text)
{
    TiXmlDocumentEx doc;
    std::string out;
    if (doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8))
        doc.getXmlString(out);
    return out;
}

// Where two texts part, with a little of each from there, for a readable failure.
std::string difference(const std::string& a, const std::string& b)
{
    constexpr size_t kShown = 80;
    const size_t at = std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first - a.begin();
    if (at == a.size() && at == b.size())
        return "the same text";
    return "differ at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + "/" +
        std::to_string(b.size()) + ":\n  " + a.substr(at, kShown) + "\n  " + b.substr(at, kShown);
}

// The merged style text of style and diversity for a module with this detail text.
std::string merged(const std::string& style, const std::string& diversity, const std::string& detail)
{
    ModuleConfig config{};
    std::snprintf(config.szDetail, sizeof(config.szDetail), "%s", detail.c_str());
    char* text = strdup(style.c_str());
    std::string diversityText = diversity;
    EXPECT_EQ(mergeStyle(&config, &text, &diversityText[0]), SNS_SUCCESS);
    const std::string result = text ? text : "<no text>";
    std::free(text);
    return result;
}

// A detail text in which the first attribute of every top-level element of the document names a
// field with the attribute's value, so that the document's blocks apply as variant blocks.
std::string detailMatching(const std::string& diversity)
{
    TiXmlDocumentEx doc;
    std::string detail;
    if (!doc.LoadMem(diversity.c_str(), TIXML_ENCODING_UTF8))
        return detail;
    for (const TiXmlElement* block = doc.FirstChildElement(); block; block = block->NextSiblingElement()) {
        if (const TiXmlAttribute* attribute = block->FirstAttribute())
            detail += std::string("(") + attribute->Name() + "=" + attribute->Value() + ")";
    }
    return detail;
}

// Up to IA_DYNAMIC_CMDS_MAX distinct setting ids of the document, as the layer's commands.
std::vector<u32> idsOf(const std::string& text)
{
    TiXmlDocumentEx doc;
    std::vector<u32> ids;
    if (!doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8))
        return ids;
    std::set<u32> seen;
    std::vector<const TiXmlElement*> pending = {doc.RootElement()};
    while (!pending.empty() && ids.size() < IA_DYNAMIC_CMDS_MAX) {
        const TiXmlElement* element = pending.back();
        pending.pop_back();
        if (const char* id = element ? element->Attribute("id") : nullptr) {
            const u32 cmd = static_cast<u32>(std::strtol(id, nullptr, kDecimalBase));
            if (seen.insert(cmd).second)
                ids.push_back(cmd);
        }
        for (const TiXmlElement* child = element ? element->FirstChildElement() : nullptr; child;
             child = child->NextSiblingElement())
            pending.push_back(child);
    }
    return ids;
}

// Makes the layer report the document's own settings as dynamic, so the styling acts on them.
void reportSettingsAsDynamic(const std::string& text)
{
    simisp::reset();
    const std::vector<u32> ids = idsOf(text);
    simisp::setDynamicCommands(kLayerChannel, ids);
    for (u32 cmd : ids)
        simisp::setRange(kLayerChannel, cmd, kAllowedValues.front(), kAllowedValues);
}

// A style-diversity text with one block that puts the document's root element into a style as a
// tab after the tab kEditedTab; empty when the document does not parse.
std::string blockAddingTab(const std::string& text)
{
    TiXmlDocumentEx doc;
    if (!doc.LoadMem(text.c_str(), TIXML_ENCODING_UTF8) || !doc.RootElement())
        return std::string();
    TiXmlElement operation("AddAfter");
    operation.SetAttribute("tab_key", kEditedTab);
    operation.InsertEndChild(*doc.RootElement());
    TiXmlElement block("variant");
    block.SetAttribute(kBlockField, kBlockValue);
    block.InsertEndChild(operation);
    TiXmlDocumentEx diversity;
    diversity.InsertEndChild(block);
    std::string out;
    diversity.getXmlString(out);
    return out;
}

size_t tabCount(const std::string& style)
{
    TiXmlDocumentEx doc;
    size_t count = 0;
    if (doc.LoadMem(style.c_str(), TIXML_ENCODING_UTF8) && doc.RootElement()) {
        for (const TiXmlElement* tab = doc.RootElement()->FirstChildElement(); tab; tab = tab->NextSiblingElement())
            ++count;
    }
    return count;
}

class RealDocuments : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.setDebugSign(kSilentDiagnostics);
        setshowBeawayFalg(true);
        if (documents().empty())
            GTEST_SKIP() << "no XML document under " << kSearchedTree;
        std::printf("%zu XML documents from %s tried\n", documents().size(), kSearchedTree);
    }

    // The styles that a document gives: itself, and the small page with the document as a tab.
    std::vector<std::string> stylesOf(const Document& doc)
    {
        std::vector<std::string> styles = {doc.text};
        const std::string block = blockAddingTab(doc.text);
        if (!block.empty())
            styles.push_back(merged(kSmallPage, block, kBlockDetail));
        return styles;
    }

    DeviceRoot root;
};

TEST_F(RealDocuments, AsStyleTheMergeGivesTheWritersRenderingOfTheDocument)
{
    const std::string diversity = root.read(kReferenceDiversity);
    for (const Document& doc : documents()) {
        const std::string text = merged(doc.text, diversity, kNoDetail);
        EXPECT_EQ(text, saved(doc.text)) << doc.path << ": " << difference(text, saved(doc.text));
    }
}

TEST_F(RealDocuments, AsStyleDiversityTheMergedStyleIsAWholeDocument)
{
    const std::string style = root.read(kReferenceStyle);
    const size_t smallPageTabs = tabCount(kSmallPage);
    size_t added = 0;
    for (const Document& doc : documents()) {
        // The document's own blocks, as far as the detail text lets them apply.
        std::string text = merged(style, doc.text, detailMatching(doc.text));
        EXPECT_EQ(saved(text), text) << doc.path << ": " << difference(saved(text), text);
        // The document put in as a tab of its own.
        const std::string block = blockAddingTab(doc.text);
        if (block.empty())
            continue;
        text = merged(kSmallPage, block, kBlockDetail);
        EXPECT_EQ(saved(text), text) << doc.path << ": " << difference(saved(text), text);
        EXPECT_EQ(tabCount(text), smallPageTabs + 1) << doc.path << ": the document stands as one more tab";
        ++added;
    }
    std::printf("%zu documents merged into the style as a tab\n", added);
}

TEST_F(RealDocuments, StylingGivesAWholeDocumentOrNothing)
{
    bool showWdr = false;
    for (const Document& doc : documents()) {
        for (const std::string& style : stylesOf(doc)) {
            reportSettingsAsDynamic(style);
            // Both placeholder rules, on every other style.
            showWdr = !showWdr;
            std::string out;
            ASSERT_EQ(getDnaStyle(kCameraId, style.c_str(), out, showWdr), SNS_SUCCESS) << doc.path;
            if (saved(style).empty())
                EXPECT_EQ(out, "") << doc.path << ": a document that does not parse gives nothing";
            else
                EXPECT_EQ(printed(out), out) << doc.path << ": " << difference(printed(out), out);
        }
    }
}

TEST_F(RealDocuments, FactoryRecordsNeverPassTheArray)
{
    size_t styles = 0;
    size_t full = 0;
    for (const Document& doc : documents()) {
        for (std::string style : stylesOf(doc)) {
            reportSettingsAsDynamic(style);
            for (u32 capacity : kFactoryCapacities) {
                std::vector<KeyVal> records(capacity + 1, kGuard);
                u32 count = capacity + 1;
                ASSERT_EQ(getFctData(kCameraId, &style[0], records.data(), &count, true, capacity), SNS_SUCCESS)
                    << doc.path;
                EXPECT_LE(count, capacity) << doc.path;
                EXPECT_EQ(records.back().key, kGuard.key) << doc.path << ": a record was written past the array";
                EXPECT_EQ(records.back().value, kGuard.value) << doc.path;
                full += count == capacity ? 1 : 0;
            }
            ++styles;
        }
    }
    std::printf("%zu styles, %zu of their factory arrays filled to the capacity\n", styles, full);
}

// A page that may be read followed by one that may not: a text placed at the end of the first is
// read no further than its terminator, or the process faults.
class GuardedText {
public:
    explicit GuardedText(const std::string& text) : m_nPage(static_cast<size_t>(sysconf(_SC_PAGESIZE)))
    {
        void* block = mmap(nullptr, 2 * m_nPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_pBlock = block == MAP_FAILED ? nullptr : static_cast<char*>(block);
        if (m_pBlock == nullptr || text.size() >= m_nPage || mprotect(m_pBlock + m_nPage, m_nPage, PROT_NONE) != 0)
            return;
        m_pText = m_pBlock + m_nPage - (text.size() + 1);
        std::memcpy(m_pText, text.c_str(), text.size() + 1);
    }
    ~GuardedText()
    {
        if (m_pBlock != nullptr)
            munmap(m_pBlock, 2 * m_nPage);
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    const char* text() const { return m_pText; }

private:
    size_t m_nPage;
    char* m_pBlock = nullptr;
    char* m_pText = nullptr;
};

TEST(DocumentEnds, TextCutInsideAUtf8SequenceIsReadNoFurtherThanItsEnd)
{
    DeviceRoot root;
    root.setDebugSign(kSilentDiagnostics);
    simisp::reset();
    // The first byte of a UTF-8 sequence announces up to three more; here the terminator comes first.
    const char* const cuts[] = {"<a b=\"59\xf4", "<a b='\xf0", "<a>\xf4", "<a>x\xe2"};
    for (const char* cut : cuts) {
        SCOPED_TRACE(cut);
        const GuardedText guarded(cut);
        ASSERT_NE(guarded.text(), nullptr);
        std::string out = "unchanged";
        EXPECT_EQ(getDnaStyle(kCameraId, guarded.text(), out, false), SNS_SUCCESS);
        EXPECT_EQ(out, "") << "a text that does not parse gives nothing";
    }
}

} // namespace
