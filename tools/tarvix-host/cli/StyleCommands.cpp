// Commands for the UI documents the controller hands to the web page.
#include <fstream>

#include "CallerDirectory.h"
#include "Output.h"
#include "Parsers.h"
#include "Session.h"
#include "TiXmlDocumentEx.h"

namespace {

// Fetches the UI texts from each channel's controller and prints them, writes them to a file or
// cuts single settings out of them. The style document goes out whole or is parsed to find the
// elements with a given id, while the common and language texts share one helper that differs only
// in the getter it calls. The texts are fetched when the action runs and not when the command is
// checked, so they reflect the commands that ran before.
constexpr char kIdAttribute[] = "id";
constexpr char kXmlIndent[] = "  ";

// Every element whose id is the key, without looking inside a match.
void collectSettings(const TiXmlElement* element, int key, std::vector<const TiXmlElement*>& found)
{
    // id stays 0 for an element without the attribute, so the result of the query must be tested
    // as well; otherwise key 0 would match every such element.
    int id = 0;
    if (element->QueryIntAttribute(kIdAttribute, &id) == TIXML_SUCCESS && id == key) {
        found.push_back(element);
        return;
    }
    // Goes depth first, so matches are collected in document order.
    for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        collectSettings(child, key, found);
}

std::string settingsText(const std::string& style, int key)
{
    TiXmlDocumentEx document; // guards TinyXML's reads past a text cut inside a UTF-8 sequence
    document.LoadMem(style.c_str(), TIXML_ENCODING_UTF8);
    std::vector<const TiXmlElement*> found;
    // A text that yields no root element leaves the list empty, and the empty result is what tells
    // parseUiSetting that the key was not found.
    if (document.RootElement() != nullptr)
        collectSettings(document.RootElement(), key, found);
    std::string text;
    for (const TiXmlElement* element : found) {
        // A new printer for each element, because a printer keeps adding to its buffer: a shared
        // one would repeat the earlier elements in each later text.
        TiXmlPrinter printer;
        printer.SetIndent(kXmlIndent);
        element->Accept(&printer);
        text += printer.Str();
    }
    return text;
}

// A label line, then the text as the library gave it.
void showText(Channel& ch, const std::string& label, const std::string& text, Output& out)
{
    if (text.empty()) {
        ch.say(label + ": (empty)");
        return;
    }
    ch.say(label + ":");
    out.block(text);
}

bool writeText(const std::string& file, const std::string& text)
{
    std::ofstream stream(openable(file), std::ios::binary | std::ios::trunc);
    stream << text;
    // Closing flushes what is still buffered, so a full disk shows in fail() below. A file that
    // could not be opened ends up there too, as the stream keeps its failed state.
    stream.close();
    return !stream.fail();
}

Action uiText(const Args& args, std::string (ISensorController::*read)(int))
{
    args.atMost(1);
    const int32_t language = args.number(0, "language id");
    const std::string label = args.row().name;
    // Copies the language, the label and the member pointer, because the action runs after this
    // function has returned.
    return [=](Context& context) {
        for (const auto& ch : context.session.channels())
            showText(*ch, label, (ch->sensor().*read)(language), context.out);
        return true;
    };
}

} // namespace

Action parseStyle(const Args& args)
{
    args.atMost(1);
    if (!args.has(0)) {
        return [](Context& context) {
            // A single document stands alone, so that it can be piped into a file.
            for (const auto& ch : context.session.channels()) {
                // With two channels the label marks where each document begins; with one it would
                // spoil the piped file.
                if (context.session.channels().size() > 1)
                    ch->say("style:");
                context.out.block(ch->sensor().getUIStyleFile());
            }
            return true;
        };
    }
    // writeText truncates the file each time, so a second channel would replace the first one's
    // document. Refused during checking, before anything is written.
    if (args.facts().channels > 1)
        args.fail("one FILE cannot hold the documents of two channels");
    const std::string file = args.word(0, "file");
    return onEachChannel([file](Channel& ch) {
        const std::string style = ch.sensor().getUIStyleFile();
        if (!writeText(file, style)) {
            ch.say("style: failed, cannot write " + file);
            return false;
        }
        ch.say("style: " + std::to_string(style.size()) + " bytes written to " + file);
        return true;
    });
}

Action parseUiSetting(const Args& args)
{
    args.atMost(1);
    const u32 key = args.key(0);
    return [key](Context& context) {
        for (const auto& ch : context.session.channels()) {
            // Elements sharing the id are joined into one text. A key that is not found gets a
            // message, but the command still succeeds.
            const std::string text = settingsText(ch->sensor().getUIStyleFile(), static_cast<int>(key));
            if (text.empty())
                ch->say("ui-setting: " + std::to_string(key) + " is not in the UI document");
            else
                showText(*ch, "ui-setting", text, context.out);
        }
        return true;
    };
}

Action parseUiCommon(const Args& args) { return uiText(args, &ISensorController::getUICommonFile); }

Action parseUiLanguage(const Args& args) { return uiText(args, &ISensorController::getUILanguageFile); }
