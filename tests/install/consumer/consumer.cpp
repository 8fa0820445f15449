// An integrator's program against the installed libtarvix: links every free function and global
// of the interface, builds a controller and uses the text forms, the document operations and
// the device paths, with the host stand-in and the simulated processor in place of a board.
// Prints what did not hold and fails on it.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ISensorController.h"
#include "SensorDebug.h"
#include "SensorFile.h"
#include "SimIsp.h"
#include "TiXmlDocumentEx.h"

namespace {

// A root with nothing in it: the controller finds no machine information and writes nothing.
constexpr char kDeviceRoot[] = "/nonexistent/tarvix-consumer-root";
constexpr u32 kRecordCount = 2;

int g_nFailures = 0;

void expect(bool held, const char* what)
{
    if (!held) {
        std::printf("consumer: %s does not hold\n", what);
        ++g_nFailures;
    }
}

void useGlobals()
{
    g_nDebugLevel = 0;
    g_bEnAssert = false;
    setshowBeawayFalg(false);
    expect(!g_bShoWBeawayFalg.load() && !getshowBeawayFalg(), "the beaway flag and its accessors");
    u32 rows = 0;
    expect(sensorKeyCmdRows(&rows) != nullptr && rows > 0, "the key-command rows");
}

void useTextForms()
{
    KeyVal records[kRecordCount] = {{KEY_BRIGHTNESS, 50}, {KEY_SATURATION, 60}};
    std::string text;
    keyval_st2str(text, records, kRecordCount);
    expect(text == "(34,50)(2337,60)", "keyval_st2str of two records");

    KeyVal parsed[kRecordCount] = {};
    u32 count = 0;
    keyval_str2st(text, parsed, &count, kRecordCount);
    expect(count == kRecordCount && parsed[1].key == KEY_SATURATION && parsed[1].value == 60,
           "keyval_str2st of the text back");
}

void useDocument()
{
    TiXmlDocumentEx document;
    expect(document.LoadMem("<style><tab id=\"1\"/></style>", TIXML_ENCODING_UTF8), "LoadMem");
    std::string xml;
    document.getXmlString(xml);
    expect(xml.find("<tab id=\"1\"") != std::string::npos, "getXmlString");
}

void useLayer()
{
    simisp::reset();
    ISensorController controller;
    controller.setChannelID(1);
    expect(!controller.getSensorStatus(), "a controller before init is not started");

    simisp::setValue(0, IA_CMD_UI_MIRROR, 1);
    int32_t mirror = 0;
    expect(ia_ioctrl_v2(0, IA_CMD_UI_MIRROR, IA_CMD_OPT_GET, &mirror) == 0 && mirror == 1,
           "the simulated layer answers");
}

} // namespace

// The link is the check: each address makes it fail when the library does not export the
// function. External linkage keeps the table, and so its references, in the program.
using AnyFunction = void (*)();
extern const AnyFunction g_pInterfaceFunctions[];
const AnyFunction g_pInterfaceFunctions[] = {
    reinterpret_cast<AnyFunction>(&keyval_str2st),
    reinterpret_cast<AnyFunction>(&keyval_st2str),
    reinterpret_cast<AnyFunction>(&keyval_correct),
    reinterpret_cast<AnyFunction>(&getFileLen),
    reinterpret_cast<AnyFunction>(&loadFromFile),
    reinterpret_cast<AnyFunction>(&saveToFile),
    reinterpret_cast<AnyFunction>(&keyValFromFile),
    reinterpret_cast<AnyFunction>(&keyValToFile),
    reinterpret_cast<AnyFunction>(&getVersion),
    reinterpret_cast<AnyFunction>(&setVersion),
    reinterpret_cast<AnyFunction>(&getDetailFieldTou32),
    reinterpret_cast<AnyFunction>(&getDetailFieldToStr),
    reinterpret_cast<AnyFunction>(&mergeStyle),
    reinterpret_cast<AnyFunction>(&updateStyleTab),
    reinterpret_cast<AnyFunction>(&getDnaStyle),
    reinterpret_cast<AnyFunction>(&doDnaStyle),
    reinterpret_cast<AnyFunction>(&getDnaValbyCmdId),
    reinterpret_cast<AnyFunction>(&getNodebyCmdId),
    reinterpret_cast<AnyFunction>(&DeleteNode),
    reinterpret_cast<AnyFunction>(&ModifyNodebyCmdId),
    reinterpret_cast<AnyFunction>(&getFctData),
    reinterpret_cast<AnyFunction>(&style2KeyVal),
    reinterpret_cast<AnyFunction>(&initSysConf),
    reinterpret_cast<AnyFunction>(&uinitSysConf),
    reinterpret_cast<AnyFunction>(&setshowBeawayFalg),
    reinterpret_cast<AnyFunction>(&getshowBeawayFalg),
    reinterpret_cast<AnyFunction>(&sensorKeyCmdRows),
    reinterpret_cast<AnyFunction>(&sensorDeviceRoot),
    reinterpret_cast<AnyFunction>(&sensorDevicePath),
    reinterpret_cast<AnyFunction>(&sensorRemovalCommand),
    reinterpret_cast<AnyFunction>(&sensorSchemeFileName),
    reinterpret_cast<AnyFunction>(&updateDebugLevel),
    reinterpret_cast<AnyFunction>(&snsMessage),
    reinterpret_cast<AnyFunction>(&snsFailedCheck),
};

int main()
{
    setenv("TARVIX_ROOT", kDeviceRoot, 1);
    expect(sensorDevicePath(kVersionFile) == std::string(kDeviceRoot) + kVersionFile, "sensorDevicePath");

    useGlobals();
    useTextForms();
    useDocument();
    useLayer();

    std::printf("consumer: %d failures\n", g_nFailures);
    return g_nFailures == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
