// Host module configuration parser.
//
// The file is XML with root <moduleConfig>, one child per module of each hardware variant:
//   <moduleConfig>
//     <module hardwareModel="Hi3516CV500" hardwareCode="C1" moduleId="3"
//             parameters="..." detail="(name=value)(name=value)"/>
//   </moduleConfig>
// moduleId is a decimal int; parameters and detail are optional (empty when absent). Elements
// of other names, and modules without a valid moduleId, are skipped.
#include "ModuleConfigure.h"

#include <cstring>
#include <tinyxml.h>

#include "FileText.h"
#include "XmlTextBounds.h"

namespace {

constexpr const char* kRootName = "moduleConfig";
constexpr const char* kModuleName = "module";
constexpr const char* kModelAttribute = "hardwareModel";
constexpr const char* kCodeAttribute = "hardwareCode";
constexpr const char* kIdAttribute = "moduleId";
constexpr const char* kParametersAttribute = "parameters";
constexpr const char* kDetailAttribute = "detail";
// A few modules per hardware variant fit in a few KiB; a file far larger is no configuration.
constexpr size_t kMaxConfigurationBytes = 256 * 1024;
// The parser may step past the terminator inside a UTF-8 sequence cut by the end of the text.
constexpr size_t kLongestUtf8Sequence = 4;

bool attributeIs(const TiXmlElement& element, const char* name, const std::string& wanted)
{
    const char* value = element.Attribute(name);
    return value && wanted == value;
}

std::string attributeText(const TiXmlElement& element, const char* name)
{
    const char* value = element.Attribute(name);
    return value ? value : "";
}

// "\r\n" and a lone "\r" become "\n", as when TinyXML loads a file itself: attribute values
// (the detail text) keep no carriage return of the file's line ends.
void toLineFeeds(std::string& text)
{
    size_t out = 0;
    for (size_t in = 0; in < text.size(); ++in) {
        if (text[in] != '\r') {
            text[out++] = text[in];
            continue;
        }
        text[out++] = '\n';
        if (in + 1 < text.size() && text[in + 1] == '\n')
            ++in;
    }
    text.resize(out);
}

} // namespace

bool ModuleConfigureParser::parse(const char* path, const std::string& model, const std::string& code,
                                  std::vector<ModuleConfigure>& list)
{
    std::string text;
    if (!readFileText(path, kMaxConfigurationBytes, text))
        return false;
    if (!isXmlTextWithinBounds(text.c_str()))
        return false;
    toLineFeeds(text);
    text.append(kLongestUtf8Sequence, '\0');
    TiXmlDocument document;
    document.Parse(text.c_str());
    if (document.Error())
        return false;
    const TiXmlElement* root = document.RootElement();
    if (!root || std::strcmp(root->Value(), kRootName) != 0)
        return false;
    for (const TiXmlElement* module = root->FirstChildElement(kModuleName); module;
         module = module->NextSiblingElement(kModuleName)) {
        int moduleId = 0;
        if (!attributeIs(*module, kModelAttribute, model) || !attributeIs(*module, kCodeAttribute, code) ||
            module->QueryIntAttribute(kIdAttribute, &moduleId) != TIXML_SUCCESS)
            continue;
        ModuleConfigure entry;
        entry.setModuleId(moduleId);
        entry.setParameters(attributeText(*module, kParametersAttribute));
        entry.setDetail(attributeText(*module, kDetailAttribute));
        list.push_back(entry);
    }
    return true;
}
