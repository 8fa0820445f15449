// Style functions: module detail fields, the style-diversity merge, the styling of the UI style
// by the layer's dynamic parameters, and the factory records taken from the styled document.
#define SNS_UNIT "SensorFile.cpp"

#include "SensorFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ISensorController.h"
#include "SensorDebug.h"
#include "StringHandler.h"
#include "TiXmlDocumentEx.h"
#include "sensor.h"

namespace {

constexpr int kFailure = -1;

// A detail value text holds at most this many characters; a longer one is cut.
constexpr size_t kDetailValueMax = 9;
// Two variant values agree when their first five characters do.
constexpr size_t kAgreeLength = 5;
constexpr char kValueSeparator[] = ",";

constexpr char kAttrId[] = "id";
constexpr char kAttrValue[] = "value";
constexpr char kAttrIndex[] = "index";
constexpr char kAttrKey[] = "key";
constexpr char kAttrTabKey[] = "tab_key";
constexpr char kAttrEnableList[] = "enable_list";

constexpr mode_t kMergeFileMode = 0644;
constexpr nlink_t kOwnFileLinks = 1;
constexpr size_t kReadChunk = 4096;

// A style value of 100 for a precedence key is never kept: the layer's default is used.
constexpr int kValueNeverKept = 100;
// Settings whose own style value wins over the layer's default when the layer allows it.
constexpr int kPrecedenceKeys[] = {KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_MAX_SHUTTER, KEY_FIX_SHUTTER};

// The tab-level operations of a style-diversity block.
struct TabOperation {
    const char* name;
    bool insertsNewTab; // right after the target
    bool removesTarget;
};
constexpr TabOperation kTabOperations[] = {
    {"Modify", true, true},
    {"AddAfter", true, false},
    {"Delete", false, true},
};

// The compensation switches that exclude each other: the setting and the key it names.
struct EnableList {
    int key;
    const char* list;
};
constexpr EnableList kEnableLists[] = {
    {KEY_HLC_SWITCH, "128"},
    {KEY_BLC_SWITCH, "112"},
};

// The value text of the field name in detail, cut to kDetailValueMax characters: the text
// between the first "=" after the name's first occurrence and the first ")" after that "=".
bool findDetailValue(const char* detail, const char* name, std::string& value)
{
    if (!detail || !name)
        return false;
    const char* at = std::strstr(detail, name);
    const char* equals = at ? std::strchr(at, '=') : nullptr;
    const char* close = equals ? std::strchr(equals, ')') : nullptr;
    if (!close)
        return false;
    value.assign(equals + 1, std::min<size_t>(close - equals - 1, kDetailValueMax));
    return true;
}

bool valuesAgree(const char* a, const char* b) { return std::strncmp(a, b, kAgreeLength) == 0; }

// An attribute value agrees with the detail value through one of its comma-separated pieces or
// as a whole.
bool attributeAgrees(const char* attributeValue, const char* nVal)
{
    std::vector<std::string> pieces;
    StringHandler::split(attributeValue, pieces, kValueSeparator);
    for (const std::string& piece : pieces) {
        if (valuesAgree(piece.c_str(), nVal))
            return true;
    }
    return valuesAgree(attributeValue, nVal);
}

// The block's first attribute that matches a field of the detail text; null when none does.
const TiXmlAttribute* matchingAttribute(const TiXmlElement& block, const char* detail)
{
    SNS_REPORT_AS("mergeStyle", "int mergeStyle(ModuleConfig*, char**, char*)");
    for (const TiXmlAttribute* modi_attr = block.FirstAttribute(); modi_attr; modi_attr = modi_attr->Next()) {
        SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr->Name(), modi_attr->Value());
        char nVal[kDetailValueMax + 1] = {0};
        if (getDetailFieldToStr(detail, modi_attr->Name(), nVal) == SNS_SUCCESS &&
            attributeAgrees(modi_attr->Value(), nVal))
            return modi_attr;
        SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s) nVal(%s)\n", modi_attr->Name(), modi_attr->Value(),
                nVal);
    }
    return nullptr;
}

void showMatch(const TiXmlAttribute& modi_attr)
{
    SNS_REPORT_AS("mergeStyle", "int mergeStyle(ModuleConfig*, char**, char*)");
    SNS_DBG("modi_attr->Name()(%s), modi_attr->Value()(%s)\n", modi_attr.Name(), modi_attr.Value());
}

// Applies the operations of a matching block to the style, in document order.
void applyBlock(TiXmlDocument& doc_style, const TiXmlElement& node_first, const TiXmlAttribute& modi_attr)
{
    SNS_REPORT_AS("mergeStyle", "int mergeStyle(ModuleConfig*, char**, char*)");
    showMatch(modi_attr);
    const TiXmlElement* node_second = node_first.FirstChildElement();
    if (!SNS_CHECK_TEXT(node_second, "NULL != (node_second = node_first->FirstChildElement())"))
        return;
    for (; node_second; node_second = node_second->NextSiblingElement()) {
        showMatch(modi_attr);
        updateStyleTab(&doc_style, node_second->Value(), node_second->Attribute(kAttrTabKey),
                       node_second->FirstChildElement());
        showMatch(modi_attr);
    }
}

// The first tab from tab_node on whose "key" is exactly tab_key; a tab without "key" never is.
TiXmlElement* findTab(TiXmlElement* tab_node, const char* tab_key)
{
    for (; tab_node && tab_key; tab_node = tab_node->NextSiblingElement()) {
        const char* key = tab_node->Attribute(kAttrKey);
        if (key && std::strcmp(key, tab_key) == 0)
            return tab_node;
    }
    return nullptr;
}

const TabOperation* findTabOperation(const char* name)
{
    for (const TabOperation& operation : kTabOperations) {
        if (std::strcmp(operation.name, name) == 0)
            return &operation;
    }
    return nullptr;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// The merge file, opened once to be written and read back. Its name is fixed in a directory
// anyone may write, so a link or a non-regular file planted there is refused, never followed,
// and what is read back is what was written through this descriptor. It is emptied only once
// it is known to be a file of its own: a hard link planted there would name another file, and
// a file of another owner could be rewritten by that owner before it is read back.
FilePtr openMergeFile()
{
    const std::string path = sensorDevicePath(kMergeStyleFile);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kMergeFileMode);
    if (fd < 0)
        return nullptr;
    struct stat info;
    const bool bOwnFile = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink == kOwnFileLinks &&
                          info.st_uid == geteuid() && ftruncate(fd, 0) == 0;
    FILE* file = bOwnFile ? fdopen(fd, "w+") : nullptr;
    if (!file)
        close(fd);
    return FilePtr(file);
}

bool saveMergeFile(FILE* file, const TiXmlDocument& doc_style)
{
    return file && doc_style.SaveFile(file) && std::fflush(file) == 0;
}

// The whole merge file from its start; false when nothing could be read.
bool readMergeFile(FILE* file, std::string& text)
{
    std::rewind(file);
    char chunk[kReadChunk];
    size_t count = 0;
    while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0)
        text.append(chunk, count);
    return !std::ferror(file) && !text.empty();
}

// Replaces *ui_style with a terminated copy of text; the old text stays when there is no
// memory for it.
void replaceStyleText(char** ui_style, const std::string& text)
{
    char* copy = static_cast<char*>(std::realloc(*ui_style, text.size() + 1));
    if (!copy)
        return;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    *ui_style = copy;
}

// The merged style becomes the style text: read back from the merge file, or, when the file
// could not be written or read, the printed document itself.
void takeMergedStyle(const TiXmlDocumentEx& doc_style, char** ui_style)
{
    SNS_REPORT_AS("mergeStyle", "int mergeStyle(ModuleConfig*, char**, char*)");
    const FilePtr file = openMergeFile();
    const bool saved =
        SNS_CHECK_TEXT(saveMergeFile(file.get(), doc_style), "doc_style.SaveFile(\"/tmp/merge_style.xml\")");
    std::string printed;
    doc_style.getXmlString(printed);
    SNS_INFO("%s\n", printed.c_str());
    std::string merged;
    if (!saved ||
        !SNS_CHECK_TEXT(readMergeFile(file.get(), merged),
                        "loadFromFile(\"/tmp/merge_style.xml\", *ui_style, file_len) > 0"))
        merged = printed;
    replaceStyleText(ui_style, merged);
}

// The element after node in document order, within root's tree; node's descendants are
// skipped unless descend. Walks by parent links, so no depth of nesting costs stack.
TiXmlElement* nextInTree(TiXmlElement* node, const TiXmlElement* root, bool descend)
{
    if (descend) {
        if (TiXmlElement* child = node->FirstChildElement())
            return child;
    }
    for (; node != root; node = node->Parent()->ToElement()) {
        if (TiXmlElement* sibling = node->NextSiblingElement())
            return sibling;
    }
    return nullptr;
}

bool hasId(const TiXmlElement& element, int cmd)
{
    const char* id = element.Attribute(kAttrId);
    return id && sensorDecimal(id) == cmd;
}

// Calls act on every setting with id cmd in the tree of elem (elem included), in document
// order, without looking inside a match. The first non-zero result of act ends the search and
// is returned.
template <typename Act> int forEachSetting(TiXmlElement* elem, int cmd, Act act)
{
    TiXmlElement* node = elem;
    while (node) {
        const bool matches = hasId(*node, cmd);
        if (matches) {
            const int result = act(*node);
            if (result != SNS_SUCCESS)
                return result;
        }
        node = nextInTree(node, elem, !matches);
    }
    return SNS_SUCCESS;
}

// The number of allowed values the record really holds.
u32 allowedCount(const ia_dynamic_params_attr_st& range)
{
    return std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX);
}

bool isAllowed(const ia_dynamic_params_attr_st& range, int32_t value)
{
    const s32* end = range.item + allowedCount(range);
    return std::find(range.item, end, value) != end;
}

// One setting gets the range's default and keeps only the allowed combo items.
int applyRange(TiXmlElement& setting, int cmd, const ia_dynamic_params_attr_st& range)
{
    SNS_REPORT_AS("doDnaStyle", "int doDnaStyle(TiXmlElement*, int, const ia_dynamic_params_attr_st*)");
    SNS_DBG("_________________cmd(%d) default(%d)__________________\n", cmd, range.default_value);
    setting.SetAttribute(kAttrValue, range.default_value);
    TiXmlElement* item = setting.FirstChildElement();
    while (item) {
        TiXmlElement* next = item->NextSiblingElement();
        const char* index = item->Attribute(kAttrIndex);
        if (!index)
            return kFailure;
        if (!isAllowed(range, sensorDecimal(index))) {
            SNS_DBG("_________________delete comboitem(%s)__________________\n", index);
            setting.RemoveChild(item);
        }
        item = next;
    }
    return SNS_SUCCESS;
}

bool isPrecedenceKey(u32 cmd)
{
    return std::find(std::begin(kPrecedenceKeys), std::end(kPrecedenceKeys), static_cast<int>(cmd)) !=
        std::end(kPrecedenceKeys);
}

// For a precedence key, the style's own value becomes the default when the layer allows it.
// These lines go to standard output whatever the debug level.
void preferStyleValue(TiXmlElement* root, u32 i, u32 cmd, ia_dynamic_params_attr_st& dnaParamList)
{
    int nVal = 0;
    getDnaValbyCmdId(root, static_cast<int>(cmd), nVal);
    if (nVal == kValueNeverKept)
        return;
    std::printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", static_cast<int>(i),
                static_cast<int>(dnaParamList.items_cnt));
    for (u32 j = 0; j < allowedCount(dnaParamList); ++j) {
        std::printf(" dnaParamList.item[%d] = %d nVal = %d \n", static_cast<int>(j), dnaParamList.item[j], nVal);
        if (dnaParamList.item[j] == nVal) {
            dnaParamList.default_value = nVal;
            break;
        }
    }
    std::fflush(stdout);
}

// Asks the layer for the range of command i of the list and styles its settings with it.
void styleCommand(int p_channelID, TiXmlElement* root, const ia_dynamic_params_cmds_st& dnaCmdList, u32 i)
{
    SNS_REPORT_AS("getDnaStyle", "int getDnaStyle(int, const char*, std::string&, bool)");
    const u32 cmd = dnaCmdList.cmd_list[i];
    SNS_DBG("dnaCmdList.cmd_list[%d] = cmd(%d)\n", static_cast<int>(i), static_cast<int>(cmd));
    // Cleared, so that a failed query cannot leave another command's range or a wild count.
    ia_dynamic_params_attr_st dnaParamList;
    std::memset(&dnaParamList, 0, sizeof(dnaParamList));
    SNS_CHECK_TEXT(
        SNS_SUCCESS ==
            ia_ioctrl_v2(p_channelID - 1, static_cast<ia_cmd_e>(cmd), IA_CMD_OPT_GET_PARAM_RNAGE, &dnaParamList),
        "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, (ia_cmd_e)dnaCmdList.cmd_list[i], "
        "IA_CMD_OPT_GET_PARAM_RNAGE, (void*)(&dnaParamList))");
    if (isPrecedenceKey(cmd))
        preferStyleValue(root, i, cmd, dnaParamList);
    SNS_CHECK_TEXT(SNS_SUCCESS == doDnaStyle(root, static_cast<int>(cmd), &dnaParamList),
                   "SNS_SUCCESS == doDnaStyle(objStyleXmlDoc.RootElement(), dnaCmdList.cmd_list[i], &dnaParamList)");
}

void removeSetting(TiXmlElement* root, int cmd)
{
    TiXmlElement* node = nullptr;
    getNodebyCmdId(root, cmd, node);
    DeleteNode(root, node);
}

} // namespace

int getDetailFieldTou32(const char* detail, const char* name, u32* value)
{
    std::string text;
    if (!value || !findDetailValue(detail, name, text))
        return kFailure;
    *value = static_cast<u32>(sensorDecimal(text.c_str()));
    return SNS_SUCCESS;
}

int getDetailFieldToStr(const char* detail, const char* name, char* value)
{
    std::string text;
    if (!value || !findDetailValue(detail, name, text))
        return kFailure;
    std::memcpy(value, text.data(), text.size());
    return SNS_SUCCESS;
}

int mergeStyle(ModuleConfig* moduleConfig, char** ui_style, char* ui_styleDiversity)
{
    if (!ui_style)
        return SNS_SUCCESS; // no style text to merge into
    TiXmlDocumentEx doc_style;
    SNS_CHECK_TEXT(doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8),
                   "doc_style.LoadMem(*ui_style, TIXML_ENCODING_UTF8)");
    TiXmlDocumentEx doc_style_div;
    SNS_CHECK(doc_style_div.LoadMem(ui_styleDiversity, TIXML_ENCODING_UTF8));
    // The record may come from the host: its detail text is read only within its field.
    const std::string detail = moduleConfig
        ? std::string(moduleConfig->szDetail, strnlen(moduleConfig->szDetail, sizeof(moduleConfig->szDetail)))
        : std::string();
    const TiXmlElement* node_first = doc_style_div.RootElement();
    if (SNS_CHECK_TEXT(node_first, "NULL != (node_first = doc_style_div.RootElement())")) {
        for (; node_first; node_first = node_first->NextSiblingElement()) {
            if (const TiXmlAttribute* modi_attr = matchingAttribute(*node_first, detail.c_str()))
                applyBlock(doc_style, *node_first, *modi_attr);
        }
    }
    takeMergedStyle(doc_style, ui_style);
    return SNS_SUCCESS;
}

int updateStyleTab(TiXmlDocument* doc_style, const char* operation, const char* tab_key, const TiXmlElement* new_tab)
{
    TiXmlElement* root = doc_style ? doc_style->RootElement() : nullptr;
    TiXmlElement* tab_node = root ? root->FirstChildElement() : nullptr;
    if (!SNS_CHECK_TEXT(tab_node, "NULL != (tab_node = doc_style->RootElement()->FirstChildElement())"))
        return SNS_SUCCESS;
    TiXmlElement* target = findTab(tab_node, tab_key);
    const TabOperation* kind = operation ? findTabOperation(operation) : nullptr;
    // An operation that would insert needs its new tab; without one it changes nothing.
    if (!target || !kind || (kind->insertsNewTab && !new_tab))
        return SNS_SUCCESS;
    if (kind->insertsNewTab)
        root->InsertAfterChild(target, *new_tab);
    if (kind->removesTarget)
        root->RemoveChild(target);
    return SNS_SUCCESS;
}

int getDnaStyle(int p_channelID, const char* szStyle, std::string& out, bool p_bShowWDRFalg)
{
    ia_dynamic_params_cmds_st dnaCmdList;
    std::memset(&dnaCmdList, 0, sizeof(dnaCmdList));
    SNS_CHECK_TEXT(SNS_SUCCESS ==
                       ia_ioctrl_v2(p_channelID - 1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &dnaCmdList),
                   "SNS_SUCCESS == ia_ioctrl_v2(p_channelID-1, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, "
                   "(void*)(&dnaCmdList))");
    TiXmlDocumentEx objStyleXmlDoc;
    SNS_CHECK(objStyleXmlDoc.LoadMem(szStyle, TIXML_ENCODING_UTF8));
    TiXmlElement* root = objStyleXmlDoc.RootElement();
    SNS_DBG("dnaCmdList.cmd_cnt(%d)\n", static_cast<int>(dnaCmdList.cmd_cnt));
    const u32 cmdCount = std::min<u32>(dnaCmdList.cmd_cnt, IA_DYNAMIC_CMDS_MAX);
    for (u32 i = 0; i < cmdCount; ++i)
        styleCommand(p_channelID, root, dnaCmdList, i);
    if (p_bShowWDRFalg)
        removeSetting(root, KEY_EMPTY1);
    if (g_bShoWBeawayFalg)
        removeSetting(root, KEY_EMPTY2);
    objStyleXmlDoc.getXmlString(out);
    return SNS_SUCCESS;
}

int doDnaStyle(TiXmlElement* elem, int cmd, const ia_dynamic_params_attr_st* param)
{
    // Without a range, a setting to style cannot be styled.
    return forEachSetting(elem, cmd,
                          [&](TiXmlElement& setting) { return param ? applyRange(setting, cmd, *param) : kFailure; });
}

int getDnaValbyCmdId(TiXmlElement* elem, int cmd, int& nVal)
{
    return forEachSetting(elem, cmd, [&](TiXmlElement& setting) {
        if (const char* value = setting.Attribute(kAttrValue))
            nVal = sensorDecimal(value);
        return SNS_SUCCESS;
    });
}

int getNodebyCmdId(TiXmlElement* elem, int cmd, TiXmlElement*& node)
{
    return forEachSetting(elem, cmd, [&](TiXmlElement& setting) {
        node = &setting;
        return SNS_SUCCESS;
    });
}

int DeleteNode(TiXmlElement* tree, TiXmlElement* node)
{
    if (!tree || !node)
        return kFailure;
    // The root element stays: removing it from the document would leave no style at all.
    TiXmlNode* parent = node->Parent();
    if (parent && !parent->ToDocument())
        parent->RemoveChild(node);
    return SNS_SUCCESS;
}

int ModifyNodebyCmdId(TiXmlElement* elem, int cmd)
{
    for (const EnableList& entry : kEnableLists) {
        if (entry.key != cmd)
            continue;
        return forEachSetting(elem, cmd, [&](TiXmlElement& setting) {
            setting.SetAttribute(kAttrEnableList, entry.list);
            return SNS_SUCCESS;
        });
    }
    return SNS_SUCCESS;
}

int style2KeyVal(TiXmlElement* pRootNode, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, u32 p_nKeyValCap)
{
    if (!p_pnKeyValNum)
        return kFailure;
    for (TiXmlElement* node = pRootNode; node; node = nextInTree(node, pRootNode, true)) {
        const char* id = node->Attribute(kAttrId);
        const char* value = node->Attribute(kAttrValue);
        if (!id || !value)
            continue;
        if (!p_pKeyVal || *p_pnKeyValNum >= p_nKeyValCap)
            return kFailure;
        p_pKeyVal[*p_pnKeyValNum] = {static_cast<u32>(sensorDecimal(id)), sensorDecimal(value)};
        ++*p_pnKeyValNum;
    }
    return SNS_SUCCESS;
}

int getFctData(int p_channelID, char* p_szStyle, KeyVal* p_pKeyVal, u32* p_pnKeyValNum, bool p_bShowWDRFalg,
               u32 p_nKeyValCap)
{
    if (!p_pnKeyValNum)
        return kFailure;
    std::string strDnaStyle;
    SNS_CHECK_TEXT(SNS_SUCCESS == getDnaStyle(p_channelID, p_szStyle, strDnaStyle, p_bShowWDRFalg),
                   "SNS_SUCCESS == getDnaStyle(p_channelID,p_szStyle, strDnaStyle,p_bShowWDRFalg)");
    TiXmlDocumentEx objDnaStyleDoc;
    SNS_CHECK(objDnaStyleDoc.LoadMem(strDnaStyle.c_str(), TIXML_ENCODING_UTF8));
    *p_pnKeyValNum = 0;
    TiXmlElement* pRootNode = objDnaStyleDoc.RootElement();
    SNS_CHECK_TEXT_MSG(SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum, p_nKeyValCap),
                       "SNS_SUCCESS == style2KeyVal(pRootNode, p_pKeyVal, p_pnKeyValNum)", "p_pnKeyValNum(%u)\n",
                       *p_pnKeyValNum);
    return SNS_SUCCESS;
}
