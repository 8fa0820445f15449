// init's mandated work done with TinyXML and plain system calls, each step once.
#include "StartFloor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "FloorWork.h"
#include "ISensorController.h"
#include "sensor.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the shell gets
// this process's environment.
extern char** environ;

namespace {

constexpr char kStyleName[] = "Style.xml";
constexpr char kDiversityName[] = "StyleDiversity.xml";
constexpr char kShellPath[] = "/bin/sh";
constexpr size_t kAgreeLength = 5;
constexpr size_t kDetailValueMax = 9;
constexpr size_t kFileNameSize = 256;
constexpr u32 kLayoutVersion = 8;

constexpr char kOperationModify[] = "Modify";
constexpr char kOperationAddAfter[] = "AddAfter";
constexpr char kOperationDelete[] = "Delete";

// The style's own value of these wins over the layer's default when allowed, unless it is 100.
constexpr int kPrecedenceKeys[] = {KEY_AUTO_FOCUS_NEAR_LIMIT, KEY_MAX_SHUTTER, KEY_FIX_SHUTTER};
constexpr int kValueNeverKept = 100;
// Both placeholders go: the reference machine offers wide dynamic range and "beaway".
constexpr int kPlaceholderKeys[] = {KEY_EMPTY1, KEY_EMPTY2};

// The value text of the detail field "(name=value)", cut as the system cuts it.
bool detailValue(const std::string& detail, const char* name, std::string& value)
{
    // For "(sensor=IMX327)(lanes=4)" and the name "sensor", at is 1, equals 7 and close 14, so the
    // value is the six characters from 8 on, "IMX327". A longer value is cut to kDetailValueMax
    // characters.
    const size_t at = detail.find(name);
    const size_t equals = at == std::string::npos ? at : detail.find('=', at);
    const size_t close = equals == std::string::npos ? equals : detail.find(')', equals);
    // A failed search hands npos on to the next one, so this one test covers a missing name,
    // equals sign or bracket; value is then left untouched.
    if (close == std::string::npos)
        return false;
    value = detail.substr(equals + 1, std::min<size_t>(close - equals - 1, kDetailValueMax));
    return true;
}

// Compares the first five characters only: "IMX327" agrees with "IMX322", as both give "IMX32".
// Texts shorter than that must be equal as a whole, so "4" does not agree with "40".
bool agrees(const std::string& a, const std::string& b)
{
    return a.substr(0, kAgreeLength) == b.substr(0, kAgreeLength);
}

// The attribute's name picks the detail field and its value lists the accepted texts, separated by
// commas. A field that the detail lacks never matches.
bool attributeMatches(const TiXmlAttribute& attribute, const std::string& detail)
{
    std::string value;
    if (!detailValue(detail, attribute.Name(), value))
        return false;
    const std::string accepted = attribute.Value();
    for (size_t start = 0;;) {
        // At the last entry comma is npos, and substr cuts the oversized length down to the rest
        // of the text.
        const size_t comma = accepted.find(',', start);
        if (agrees(accepted.substr(start, comma - start), value))
            return true;
        // Once the entries are used up, the whole list is tried as one text, which lets a detail
        // value that itself contains commas match.
        if (comma == std::string::npos)
            return agrees(accepted, value);
        start = comma + 1;
    }
}

// One matching attribute is enough; the others may disagree. A block without attributes never
// matches.
bool blockMatches(const TiXmlElement& block, const std::string& detail)
{
    for (const TiXmlAttribute* attribute = block.FirstAttribute(); attribute; attribute = attribute->Next()) {
        if (attributeMatches(*attribute, detail))
            return true;
    }
    return false;
}

// Looks at the root's direct children only, and the first with the key wins. A null key ends the
// loop at once, so an operation without tab_key finds no target and changes nothing.
TiXmlElement* tabWithKey(TiXmlElement* root, const char* key)
{
    for (TiXmlElement* tab = root->FirstChildElement(); tab && key; tab = tab->NextSiblingElement()) {
        const char* own = tab->Attribute("key");
        if (own && std::strcmp(own, key) == 0)
            return tab;
    }
    return nullptr;
}

void applyOperation(TiXmlElement* root, const TiXmlElement& operation)
{
    TiXmlElement* target = tabWithKey(root, operation.Attribute("tab_key"));
    const TiXmlElement* tab = operation.FirstChildElement();
    if (!target)
        return;
    // Modify is an insertion after the target followed by the target's removal, so the new tab
    // ends up in the old one's place. The insertion must come first, because RemoveChild deletes
    // the node that marks the position. InsertAfterChild stores a copy, which leaves the diversity
    // document unchanged. A Modify without a child tab only removes the target.
    const bool modify = std::strcmp(operation.Value(), kOperationModify) == 0;
    if ((modify || std::strcmp(operation.Value(), kOperationAddAfter) == 0) && tab)
        root->InsertAfterChild(target, *tab);
    if (modify || std::strcmp(operation.Value(), kOperationDelete) == 0)
        root->RemoveChild(target);
}

void merge(TiXmlDocument& style, const TiXmlDocument& diversity, const std::string& detail)
{
    // The blocks are siblings at the top level of the document, so the walk starts at the first
    // one. Every matching block is applied in document order, and a later one works on the tabs
    // that earlier ones left.
    for (const TiXmlElement* block = diversity.RootElement(); block; block = block->NextSiblingElement()) {
        if (!blockMatches(*block, detail))
            continue;
        for (const TiXmlElement* op = block->FirstChildElement(); op; op = op->NextSiblingElement())
            applyOperation(style.RootElement(), *op);
    }
}

std::string printed(const TiXmlDocument& document)
{
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.Str();
}

// Read, merged, written to the merge file, printed, and read back from the file.
std::string mergedStyle(const std::string& detail)
{
    TiXmlDocument style;
    style.Parse(floorwork::readFile(sensorDevicePath(std::string(kStyleDir) + kStyleName)).c_str(), nullptr,
                TIXML_ENCODING_UTF8);
    TiXmlDocument diversity;
    diversity.Parse(floorwork::readFile(sensorDevicePath(std::string(kStyleDiversityDir) + kDiversityName)).c_str(),
                    nullptr, TIXML_ENCODING_UTF8);
    merge(style, diversity, detail);
    const std::string mergePath = sensorDevicePath(kMergeStyleFile);
    // The file must be closed before it is read back below, since fclose writes out what is still
    // buffered.
    if (FILE* file = std::fopen(mergePath.c_str(), "w")) {
        style.SaveFile(file);
        std::fclose(file);
    }
    // Only the cost of printing counts here; the text is discarded and the caller gets the file's
    // content.
    benchmark::DoNotOptimize(printed(style));
    return floorwork::readFile(mergePath);
}

struct Setting {
    int id;
    TiXmlElement* element;
};

// Gathers the elements with an id in document order and does not look below them, so nested items
// are not taken for settings. The pointers belong to the document and hold only while it lives and
// the element stays in it.
void collectSettings(TiXmlElement* element, std::vector<Setting>& settings)
{
    if (const char* id = element->Attribute("id")) {
        settings.push_back({std::atoi(id), element});
        return;
    }
    for (TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        collectSettings(child, settings);
}

bool isAllowed(const ia_dynamic_params_attr_st& range, int value)
{
    // The count is capped at the array's size, so that a larger items_cnt cannot take the search
    // past its end.
    const u32 count = std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX);
    return std::find(range.item, range.item + count, value) != range.item + count;
}

// The style's own value of a precedence key becomes the default when allowed; the lines the
// system prints for it go to standard output.
void preferStyleValue(const std::vector<Setting>& settings, u32 index, int cmd, ia_dynamic_params_attr_st& range)
{
    if (std::find(std::begin(kPrecedenceKeys), std::end(kPrecedenceKeys), cmd) == std::end(kPrecedenceKeys))
        return;
    // If several settings carry the id, the last one with a value decides; with none, 0 is looked
    // up.
    int value = 0;
    for (const Setting& s : settings) {
        if (s.id == cmd && s.element->Attribute("value"))
            value = std::atoi(s.element->Attribute("value"));
    }
    if (value == kValueNeverKept)
        return;
    std::printf("dnaCmdList.cmd_list[%d] = dnaParamList.items_cnt(%d)\n", static_cast<int>(index),
                static_cast<int>(range.items_cnt));
    // Prints one line per item up to the match. With items 25 and 50, a default of 25 and a style
    // value of 50, two lines appear and the default becomes 50. Without a match the default stays.
    for (u32 j = 0; j < std::min<u32>(range.items_cnt, IA_DYNAMIC_ITEMS_MAX); ++j) {
        std::printf(" dnaParamList.item[%d] = %d nVal = %d \n", static_cast<int>(j), range.item[j], value);
        if (range.item[j] == value) {
            range.default_value = value;
            break;
        }
    }
    // Writes the lines out now, so that their output cost falls within this work and not at some
    // later flush.
    std::fflush(stdout);
}

void applyRange(TiXmlElement& setting, const ia_dynamic_params_attr_st& range)
{
    setting.SetAttribute("value", range.default_value);
    for (TiXmlElement* item = setting.FirstChildElement(); item;) {
        // Fetched before the removal, because RemoveChild deletes the item and its sibling link
        // with it.
        TiXmlElement* next = item->NextSiblingElement();
        const char* index = item->Attribute("index");
        // With allowed values 0 and 1, an item of index 2 is removed; items without an index stay.
        if (index && !isAllowed(range, std::atoi(index)))
            setting.RemoveChild(item);
        item = next;
    }
}

// The merged style adjusted to the layer's dynamic parameters, as text.
std::string styledText(const std::string& merged, int channel)
{
    // Zeroed, so that a query that fills nothing in leaves no commands to walk.
    ia_dynamic_params_cmds_st commands{};
    ia_ioctrl_v2(channel, IA_CMD_DYNAMIC_PARAMS_CMDS_GET, IA_CMD_OPT_GET, &commands);
    TiXmlDocument document;
    document.Parse(merged.c_str(), nullptr, TIXML_ENCODING_UTF8);
    std::vector<Setting> settings;
    collectSettings(document.RootElement(), settings);
    for (u32 i = 0; i < std::min<u32>(commands.cmd_cnt, IA_DYNAMIC_CMDS_MAX); ++i) {
        const int cmd = static_cast<int>(commands.cmd_list[i]);
        ia_dynamic_params_attr_st range{};
        ia_ioctrl_v2(channel, static_cast<ia_cmd_e>(cmd), IA_CMD_OPT_GET_PARAM_RNAGE, &range);
        // Must run before applyRange, which overwrites the value attribute that this call reads.
        preferStyleValue(settings, i, cmd, range);
        for (const Setting& s : settings) {
            if (s.id == cmd)
                applyRange(*s.element, range);
        }
    }
    for (int placeholder : kPlaceholderKeys) {
        // Only the last setting with the placeholder's id is removed. Its entry stays in settings
        // with a pointer to a deleted element, so later code must not follow it; the next pass
        // compares ids and follows only entries of the other placeholder.
        TiXmlElement* last = nullptr;
        for (const Setting& s : settings)
            last = s.id == placeholder ? s.element : last;
        if (last)
            last->Parent()->RemoveChild(last);
    }
    return printed(document);
}

// Unlike collectSettings, this goes on below an element that it has recorded. Parents come before
// their children and duplicates are kept; this order becomes the byte order of the scheme file,
// which the start benchmark compares with init's.
void collectRecords(const TiXmlElement* element, std::vector<KeyVal>& records)
{
    const char* id = element->Attribute("id");
    const char* value = element->Attribute("value");
    if (id && value)
        records.push_back({static_cast<u32>(std::atoi(id)), std::atoi(value)});
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        collectRecords(child, records);
}

// Every element with an id and a value, from the styled text parsed anew, as file bytes.
std::string factoryRecordBytes(const std::string& styled)
{
    TiXmlDocument document;
    document.Parse(styled.c_str(), nullptr, TIXML_ENCODING_UTF8);
    std::vector<KeyVal> records;
    if (document.RootElement())
        collectRecords(document.RootElement(), records);
    return keyValBytes(records);
}

void runRemovalCommand()
{
    const std::string command = sensorRemovalCommand();
    char shell[] = "sh";
    char flag[] = "-c";
    char* const argv[] = {shell, flag, const_cast<char*>(command.c_str()), nullptr};
    pid_t pid = 0;
    // A failed spawn is reported by the return value and leaves no child to wait for.
    if (posix_spawn(&pid, kShellPath, nullptr, nullptr, argv, environ) != 0)
        return;
    int status = 0;
    // Waits until the command is done, so that it cannot run alongside the file writes that
    // follow, and reaps the child.
    waitpid(pid, &status, 0);
}

// Every scheme starts with the same records; only the file name differs.
void writeSchemeFiles(int cameraId, unsigned schemeSum, const std::string& records)
{
    for (unsigned i = 0; i < schemeSum; ++i) {
        char name[kFileNameSize] = {0};
        sensorSchemeFileName(cameraId, static_cast<int>(i), name, sizeof(name));
        floorwork::replaceFileDurably(name, records);
        floorwork::readFile(name); // loaded back, as init loads every scheme
    }
    // Stored as the raw bytes of the u32 in the machine's own byte order, not as text, and written
    // after all the scheme files.
    u32 version = kLayoutVersion;
    floorwork::replaceFileDurably(sensorDevicePath(kVersionFile),
                                  std::string(reinterpret_cast<const char*>(&version), sizeof(version)));
}

} // namespace

std::thread doStartWork(const StartWork& work)
{
    const std::string machineInfoPath = sensorDevicePath(kMachineInfoFile);
    // The reads whose content init only looks at: machine information (twice) and the version.
    floorwork::readFile(machineInfoPath);
    // Runs from the inside out: merge, adjust to the layer, then turn into record bytes. Channels
    // count from 0, so camera 1 queries channel 0.
    const std::string records = factoryRecordBytes(styledText(mergedStyle(work.detail), work.cameraId - 1));
    floorwork::readFile(sensorDevicePath(kVersionFile));
    runRemovalCommand();
    // A repeat on purpose: dropping it would make the floor cheaper than the work it stands for.
    floorwork::readFile(machineInfoPath);
    writeSchemeFiles(work.cameraId, work.schemeSum, records);
    floorwork::replayCalls(work.switchCalls);
    floorwork::replayNotifications(*work.video, work.switchNotes);
    floorwork::checkControlFile(work.messages);
    floorwork::writeNewline();
    // The empty body leaves only the cost of starting a thread. The caller must join it, as
    // destroying a joinable std::thread ends the process.
    return std::thread([] {});
}
