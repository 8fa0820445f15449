// The ONVIF pieces on their own: the mapping table walked and its scales on the reference UI
// document, the SOAP reader's refusals, the UsernameToken check, the users file, and discovery's
// held answers, the events' topic filters.
#include <optional>
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <pthread.h>
#include <set>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include "ISensorController.h"
#include "ImagingMap.h"
#include "NonceMemory.h"
#include "OnvifUsers.h"
#include "SettingsDocument.h"
#include "SoapRequest.h"
#include "SoapXml.h"
#include "TestSupport.h"
#include "TokenCheck.h"
#include "XsdDateTime.h"
#include "DeviceNetwork.h"
#include "HttpDigest.h"
#include "DelayedReplies.h"
#include "EventHub.h"
#include "TopicFilter.h"

namespace {

constexpr char kStyleFile[] = TARVIX_DEVICE_TREE "/hd1/moduleConfig/sensorConfig/style/Style.xml";
constexpr char kEnvelopeStart[] = "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\">";
constexpr char kDigestType[] =
    "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordDigest";
// A token made by another implementation (Python's hashlib): nonce, created, password "s3cret".
constexpr char kNonce[] = "UOIGUf1kLDmsRRMtLBKXhg==";
constexpr char kCreated[] = "2026-12-23T15:00:00Z";
constexpr char kPassword[] = "s3cret";
// The digest covers the nonce's bytes, the text of kCreated and kPassword, so changing one of the
// three means computing this value again with another implementation.
constexpr char kDigest[] = "tqhJRcbIBl10B1TQO5N66JKvKQ8=";
// 20810 days from 1970-01-01 to 2026-12-23 times 86400, plus 15 hours times 3600, gives
// 1798038000.
constexpr std::time_t kCreatedSeconds = 1798038000; // kCreated
constexpr std::time_t kMinute = 60;

// Parsed on the first call and shared by the mapping tests after that. It is handed out const, so
// a test that needs another list of items changes its own copy of a Setting.
const SettingsDocument& referenceStyle()
{
    static const SettingsDocument style(readFileBytes(kStyleFile));
    return style;
}

bool isTableKey(u32 key)
{
    u32 count = 0;
    const keycmd* rows = sensorKeyCmdRows(&count);
    for (u32 i = 0; i < count; ++i) {
        if (rows[i].key == key)
            return true;
    }
    return false;
}

TEST(OnvifMapping, EveryFieldIsOneTableKeyOfferedByTheReferenceDocument)
{
    // Holds the paths of the rows already walked and serves two checks: a failed insert means a
    // path listed twice, and a needed path that is not in it yet means a row that comes too early
    // in the table.
    std::set<std::string> paths;
    for (const onvif::ImagingField& field : onvif::imagingFields()) {
        SCOPED_TRACE(field.settingPath);
        EXPECT_TRUE(isTableKey(field.key));
        EXPECT_NE(referenceStyle().find(field.key), nullptr);
        EXPECT_TRUE(paths.insert(field.settingPath).second) << "a second row of the path";
        // A field the schema needs beside it comes first, so the writer has written it.
        if (*field.needs != '\0') {
            EXPECT_EQ(paths.count(field.needs), 1u) << "needs " << field.needs << " before it";
        }
        // Compares addresses, not contents: the lookup must lead back to this very row of the
        // table.
        EXPECT_EQ(onvif::fieldAt(field.settingPath), &field);
    }
    EXPECT_EQ(onvif::fieldAt("Exposure/MinGain"), nullptr);
}

// One row of the reading direction: the field's path, the value stored under its key, and the text
// a client should see for it.
struct ScaleCase {
    const char* path;
    int32_t value;
    const char* onvif;
};

// Key value -> ONVIF text, on the reference document's ranges and labels.
const ScaleCase kToOnvif[] = {
    {"Brightness", 70, "70"},
    {"Exposure/Mode", 3, "MANUAL"},
    {"Exposure/Mode", 1, "AUTO"},
    {"Exposure/ExposureTime", 8, "10000"},
    {"Exposure/MaxExposureTime", 0, "1000000"},
    {"Exposure/Iris", 0, "0"},
    {"Exposure/Iris", 2, "-6.021"},
    {"Focus/NearLimit", 2, "1.5"},
    {"IrCutFilter", 1, "ON"},
    {"IrCutFilter", 2, "OFF"},
    {"IrCutFilter", 3, "AUTO"},
    {"WhiteBalance/Mode", 2, "MANUAL"},
    {"Extension/Extension/Extension/Defogging/Level", 50, "0.5"},
};

// Covers the kinds of scale: plain numbers, tokens found through the item's label, and converted
// numbers. Exposure item 8 reads as 10000 microseconds, which is 1/100 s, defogging 50 of 100
// reads as 0.5, and iris 2 reads as -6.021, which is -20 times log10(2) to three places.
TEST(OnvifMapping, KeyValuesReadAsTheirOnvifText)
{
    for (const ScaleCase& row : kToOnvif) {
        const onvif::ImagingField* field = onvif::fieldAt(row.path);
        ASSERT_NE(field, nullptr) << row.path;
        // The setting is dereferenced without a check, which relies on the reference document
        // offering each field's key, as the first mapping test demands. A value without a text
        // shows up as "(none)" in the failure message instead of ending the run.
        EXPECT_EQ(onvif::onvifText(*field, *referenceStyle().find(field->key), row.value).value_or("(none)"), row.onvif)
            << row.path << " " << row.value;
    }
}

// One row of the writing direction: the text a client sends for a path and the key value it should
// set.
struct ParseCase {
    const char* path;
    const char* onvif;
    std::optional<int32_t> value; // nothing: refused
};

constexpr std::nullopt_t kRefused = std::nullopt;

// A number is an xs:float within the advertised range: one beyond it is refused, not rounded
// into it (100.4 is no value of a 0..100 setting).
const ParseCase kFromOnvif[] = {
    {"Brightness", "70", 70},
    {"Brightness", "69.6", 70},
    {"Brightness", "99.6", 100},
    {"Brightness", "1e2", 100},
    {"Brightness", ".5", 1},
    {"Brightness", "101", kRefused},
    {"Brightness", "100.4", kRefused},
    {"Brightness", "-1", kRefused},
    {"Brightness", "-0.4", kRefused},
    {"Brightness", "INF", kRefused},
    {"Brightness", "0X10", kRefused},
    {"Brightness", "", kRefused},
    {"Brightness", "7O", kRefused},
    {"Brightness", "nan", kRefused},
    {"Brightness", "0x10", kRefused},
    {"Brightness", " 70", kRefused},
    {"Brightness", "1e10", kRefused},
    {"IrCutFilter", "OFF", 2},
    {"IrCutFilter", "off", kRefused},
    {"WhiteBalance/Mode", "MANUAL", 4},
    // 9000 us lies nearer 1/120 (8333) than 1/100 (10000) on the ratio scale.
    {"Exposure/ExposureTime", "9000", 9},
    {"Exposure/ExposureTime", "10", 17},
    {"Exposure/ExposureTime", "9", kRefused},
    {"Exposure/ExposureTime", "2000000", kRefused},
    {"Exposure/Iris", "-6", 2},
    {"Exposure/Iris", "1", kRefused},
    {"Focus/NearLimit", "0.3", 0},
    {"Extension/Extension/Extension/Defogging/Level", "0.25", 25},
    {"Extension/Extension/Extension/Defogging/Level", "1", 100},
    {"Extension/Extension/Extension/Defogging/Level", "1.5", kRefused},
    {"Extension/Extension/Extension/Defogging/Level", "-0.1", kRefused},
};

// The range is checked before rounding: -0.4 would round to 0 but is refused. Inside the range the
// nearest value wins, so 69.6 gives 70 and .5 gives 1. Writing need not mirror reading: white
// balance 2 reads as MANUAL, yet MANUAL is written as 4. Tokens match by exact case, so "off" is
// refused.
TEST(OnvifMapping, OnvifTextsSetTheirKeyValueOrAreRefused)
{
    for (const ParseCase& row : kFromOnvif) {
        const onvif::ImagingField* field = onvif::fieldAt(row.path);
        ASSERT_NE(field, nullptr) << row.path;
        // Both sides are optionals, so one comparison catches a wrong value, a refusal that should
        // not happen and an acceptance that should not happen.
        EXPECT_EQ(onvif::keyValue(*field, *referenceStyle().find(field->key), row.onvif), row.value)
            << row.path << " \"" << row.onvif << "\"";
    }
}

TEST(OnvifMapping, OptionsFollowTheDocumentsItems)
{
    const onvif::ImagingField* irCut = onvif::fieldAt("IrCutFilter");
    // A copy, since the reference document is shared by the tests.
    Setting onlyAuto = *referenceStyle().find(irCut->key);
    // In the reference document AUTO belongs to value 3. Here the only item is "Auto" with value
    // 0, so the offered token has to follow the item's label and not its number.
    onlyAuto.items = {{0, "Auto"}};
    EXPECT_EQ(onvif::optionElements(*irCut, onlyAuto), "<tt:IrCutFilterModes>AUTO</tt:IrCutFilterModes>");
    const onvif::ImagingField* exposure = onvif::fieldAt("Exposure/ExposureTime");
    Setting shortList = *referenceStyle().find(exposure->key);
    shortList.items.resize(3); // 1/1, 1/3, 1/6
    // The fractions are seconds and the answer is in microseconds: 1/1 s gives the Max of 1000000
    // and 1/6 s gives the Min of 1000000 / 6 = 166666.667. The longest time comes first in the
    // list, so Min is taken from its end.
    EXPECT_EQ(onvif::optionElements(*exposure, shortList),
        "<tt:ExposureTime><tt:Min>166666.667</tt:Min><tt:Max>1000000</tt:Max></tt:ExposureTime>");
}

TEST(OnvifMapping, TokensAreOfferedWhereTheDocumentSaysWhichValuesTheKeyTakes)
{
    const onvif::ImagingField* wdr = onvif::fieldAt("WideDynamicRange/Mode");
    struct Case {
        const char* kind;
        std::vector<MenuItem> items;
        const char* options;
    };
    // A switch offers both tokens without listing items, a menu offers just what its items name,
    // and a menu without items therefore offers nothing.
    const Case cases[] = {
        {"switch", {}, "<tt:Mode>OFF</tt:Mode><tt:Mode>ON</tt:Mode>"},
        {"menu", {{1, "On"}}, "<tt:Mode>ON</tt:Mode>"},
        {"menu", {}, ""},
        // A setting that names no values takes any, on every front end alike.
        {"note", {}, "<tt:Mode>OFF</tt:Mode><tt:Mode>ON</tt:Mode>"},
    };
    for (const Case& c : cases) {
        // Filled by position, so the order must match the members of Setting. The four
        // std::nullopt leave its optional members empty, and the kind and the items alone decide
        // the outcome.
        const Setting setting {wdr->key, "WDR", c.kind, std::nullopt, std::nullopt, std::nullopt, std::nullopt, c.items};
        EXPECT_EQ(onvif::optionElements(*wdr, setting), c.options) << c.kind;
        // What is offered and what is accepted must agree: ON can be set exactly when it stands
        // among the options. The search is case sensitive, so neither the "Mode" of the tags nor
        // the token OFF counts as a find.
        EXPECT_EQ(onvif::keyValue(*wdr, setting, "ON").has_value(), std::string(c.options).find("ON") != std::string::npos)
            << c.kind;
    }
}

// One request body and the reason it should be refused for; no problem means that it must be read.
struct ReadCase {
    const char* name;
    std::string body;
    std::optional<onvif::ReadProblem> problem;
};

TEST(SoapReader, RefusesWhatIsNoOneOperationSoap12Request)
{
    const std::string end = "</s:Envelope>";
    // Several rows hold a complete envelope with one thing wrong after it or inside it, so a
    // reader that stops at the end tag would take them. The zero byte is built with std::string(1,
    // '\0') because a literal would end there, and the "x" behind it shows that the whole length
    // has to be looked at.
    const ReadCase cases[] = {
        {"one operation", kEnvelopeStart + std::string("<s:Body><GetScopes/></s:Body>") + end, std::nullopt},
        {"not XML", "GetScopes", onvif::ReadProblem::NotXml},
        {"unclosed", kEnvelopeStart + std::string("<s:Body>"), onvif::ReadProblem::NotXml},
        {"zero byte", kEnvelopeStart + std::string("<s:Body><GetScopes/></s:Body>") + end + std::string(1, '\0') + "x",
            onvif::ReadProblem::NotXml},
        {"too deep", std::string(40, '<') + "a", onvif::ReadProblem::NotXml},
        {"cut UTF-8 sequence", kEnvelopeStart + std::string("<s:Body><GetScopes/></s:Body>") + end + "\xc2",
         onvif::ReadProblem::NotXml},
        {"stray continuation byte", kEnvelopeStart + std::string("<s:Body><Get\x80/></s:Body>") + end,
         onvif::ReadProblem::NotXml},
        {"whole UTF-8", kEnvelopeStart + std::string("<s:Body><Get\xc3\xa9/></s:Body>") + end, std::nullopt},
        {"SOAP 1.1", "<e:Envelope xmlns:e=\"http://schemas.xmlsoap.org/soap/envelope/\"><e:Body/></e:Envelope>",
            onvif::ReadProblem::NotSoap12},
        {"undeclared prefix", "<s:Envelope><s:Body><GetScopes/></s:Body></s:Envelope>",
            onvif::ReadProblem::NotEnvelope},
        {"empty Body", kEnvelopeStart + std::string("<s:Body/>") + end, onvif::ReadProblem::NotEnvelope},
        {"two operations", kEnvelopeStart + std::string("<s:Body><A/><B/></s:Body>") + end,
            onvif::ReadProblem::NotEnvelope},
    };
    for (const ReadCase& row : cases) {
        const onvif::SoapReading reading = onvif::readSoapRequest(row.body);
        EXPECT_EQ(reading.problem, row.problem) << row.name;
        // A reading carries either a request or a problem, never both and never neither.
        EXPECT_EQ(reading.request.has_value(), !row.problem.has_value()) << row.name;
    }
}

// A body nested deeper than the reader allows, the nesting hidden from a count of tags alone.
std::string hiddenNesting(const std::string& open, const std::string& hider, const std::string& close, size_t n)
{
    // Each hider holds two marks that a plain text count could take for the end of a level: "</>"
    // contains "</" and "/>", and "/>/>" contains "/>" twice. With n = 14000 that makes 28000
    // marks, which would cancel out the 28000 opening tags added below.
    std::string body = open;
    for (size_t i = 0; i < n; ++i)
        body += hider;
    body += close;
    // The tags stay open, so the text is no well-formed XML in any case. What these rows show is
    // that the refusal comes back at all, without recursion running over the small stack.
    for (size_t i = 0; i < 2 * n; ++i)
        body += "<a>";
    return body;
}

// An envelope whose operation holds elements nested levels deep in all.
std::string nestedEnvelope(size_t levels)
{
    // Envelope, Body and GetScopes are three levels already, so nestedEnvelope(32) adds 29
    // elements and nestedEnvelope(33) adds 30. A number of 3 or less adds none.
    constexpr size_t kEnvelopeBodyOperation = 3;
    std::string inner;
    for (size_t i = kEnvelopeBodyOperation; i < levels; ++i)
        inner = "<n>" + inner + "</n>";
    return kEnvelopeStart + std::string("<s:Body><GetScopes>") + inner + "</GetScopes></s:Body></s:Envelope>";
}

// The stack of a board's thread: TinyXML recursing through thousands of levels would overrun it.
constexpr size_t kBoardStack = 2 << 20;

// Runs work on a thread with a stack of that size.
void onStackOf(size_t stack, const std::function<void()>& work)
{
    // Plain pthreads, because std::thread offers no way to choose the stack size.
    pthread_attr_t attributes;
    // An ASSERT that fails here leaves this helper only; the calling test goes on with the failure
    // recorded.
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stack), 0);
    pthread_t thread;
    // The thread function takes a single void pointer, so the work travels as a heap copy. The
    // unique_ptr in the thread takes it over and frees it once the work has run.
    auto* copy = new std::function<void()>(work);
    // Without captures the lambda converts to the plain function pointer that pthread_create
    // expects, so it must not start to capture anything.
    const auto run = [](void* arg) -> void* {
        std::unique_ptr<std::function<void()>> job(static_cast<std::function<void()>*>(arg));
        (*job)();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, copy), 0);
    // The wait is what lets callers capture their locals by reference: the work has ended before
    // this helper returns.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

TEST(SoapReader, NestingIsCountedOnTheElementsWhateverHidesItOnABoardsStack)
{
    // Large enough that a parser going down one call per level would overrun the 2 MiB stack,
    // while the text stays small: 28000 tags of three characters plus 56000 characters of hiders
    // is about 140 KB at most.
    constexpr size_t kHidden = 14000;
    const struct {
        const char* name;
        std::string body;
        std::optional<onvif::ReadProblem> problem;
    } rows[] = {
        {"end tags in a comment", hiddenNesting("<x><!--", "</>", "-->", kHidden), onvif::ReadProblem::NotXml},
        {"end tags in CDATA", hiddenNesting("<x><![CDATA[", "</>", "]]>", kHidden), onvif::ReadProblem::NotXml},
        {"empty-tag ends in text", hiddenNesting("<x>", "/>/>", "", kHidden), onvif::ReadProblem::NotXml},
        {"empty-tag ends in a value", hiddenNesting("<x y=\"", "/>/>", "\">", kHidden), onvif::ReadProblem::NotXml},
        {"plain depth", hiddenNesting("", "", "", 50000), onvif::ReadProblem::NotXml},
        {"32 levels", nestedEnvelope(32), std::nullopt},
        {"33 levels", nestedEnvelope(33), onvif::ReadProblem::NotXml},
        {"32 levels beside a comment", "<!-- </></></> -->" + nestedEnvelope(32), std::nullopt},
    };
    // The rows are built on the test's own thread and only the reading runs on the small stack.
    // The last three rows pin the limit: 32 levels pass, 33 do not, and marks inside a comment
    // count for nothing.
    onStackOf(kBoardStack, [&rows] {
        for (const auto& row : rows) {
            const onvif::SoapReading reading = onvif::readSoapRequest(row.body);
            EXPECT_EQ(reading.problem, row.problem) << row.name;
        }
    });
}

// A fresh copy for each caller, so a test can spoil one member and leave the rest right. The
// password member carries the digest and not the password's text.
onvif::UsernameToken goodToken() { return onvif::UsernameToken {"admin", kDigest, kDigestType, kNonce, kCreated}; }

TEST(SoapReader, ReadsTheUsernameTokenOfTheSecurityHeader)
{
    // Security and its children take their namespace from a default declaration, while Created
    // uses a prefix declared on the element itself. The reader therefore has to go by namespaces
    // and not by the spelling of prefixes.
    const std::string body = kEnvelopeStart + std::string("<s:Header><Security xmlns=\"") +
                             "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd" +
                             "\"><UsernameToken><Username>admin</Username><Password Type=\"" + kDigestType + "\">" +
                             kDigest + "</Password><Nonce>" + kNonce + "</Nonce><u:Created xmlns:u=\"" +
                             "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">" +
                             kCreated + "</u:Created></UsernameToken></Security></s:Header>" +
                             "<s:Body><GetScopes/></s:Body></s:Envelope>";
    const onvif::SoapReading reading = onvif::readSoapRequest(body);
    ASSERT_TRUE(reading.request);
    ASSERT_TRUE(reading.request->token());
    const onvif::UsernameToken& token = *reading.request->token();
    const onvif::UsernameToken expected = goodToken();
    EXPECT_EQ(token.username, expected.username);
    EXPECT_EQ(token.password, expected.password);
    EXPECT_EQ(token.passwordType, expected.passwordType);
    EXPECT_EQ(token.nonce, expected.nonce);
    EXPECT_EQ(token.created, expected.created);
    EXPECT_EQ(onvif::localName(reading.request->operation()), "GetScopes");
}

TEST(TokenCheck, DigestIsTheStandardOne)
{
    EXPECT_EQ(onvif::passwordDigest(kNonce, kCreated, kPassword).value_or(""), kDigest);
    // A nonce that cannot be decoded has no bytes to hash, so there is no digest at all rather
    // than one over the raw text.
    EXPECT_FALSE(onvif::passwordDigest("not base64!", kCreated, kPassword));
    EXPECT_EQ(onvif::parseUtcTime(kCreated).value_or(0), kCreatedSeconds);
    EXPECT_EQ(onvif::parseUtcTime("2026-12-23T15:00:00.250Z").value_or(0), kCreatedSeconds);
    // This parser is narrower than readXsdDateTime: it wants the final Z and refuses a time
    // without a zone or with an offset, both of which the other one reads. It also refuses times
    // before 1970. A fraction is dropped, but the point must be followed by digits.
    for (const char* bad : {"2026-12-23T15:00:00", "2026-12-23 15:00:00Z", "2026-13-23T15:00:00Z",
             "2026-12-23T15:00:00.Z", "1969-12-31T23:59:59Z", "2026-12-23T15:00:00+01:00", ""})
        EXPECT_FALSE(onvif::parseUtcTime(bad)) << bad;
}

// An empty password stands for a name that has no entry among the users, which is a different
// verdict from a password that does not match.
struct VerdictCase {
    const char* name;
    std::optional<onvif::UsernameToken> token;
    std::optional<std::string> password;
    std::time_t now;
    onvif::TokenVerdict verdict;
};

TEST(TokenCheck, RefusesEveryBadTokenAndEachNonceTwice)
{
    onvif::UsernameToken wrongDigest = goodToken();
    wrongDigest.password = "AAAAAAAAAAAAAAAAAAAAAAAAAAA=";
    onvif::UsernameToken plainText = goodToken();
    plainText.passwordType =
        "http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-username-token-profile-1.0#PasswordText";
    onvif::UsernameToken noNonce = goodToken();
    noNonce.nonce.clear();
    // Both ends belong to the window: created plus the window is still accepted, and one second
    // beyond it in either direction is stale.
    const std::time_t window = onvif::TokenCheck::kWindowSeconds;
    const VerdictCase cases[] = {
        {"no token", std::nullopt, std::string(kPassword), kCreatedSeconds, onvif::TokenVerdict::NoToken},
        {"plain text", plainText, std::string(kPassword), kCreatedSeconds, onvif::TokenVerdict::NotDigest},
        {"no nonce", noNonce, std::string(kPassword), kCreatedSeconds, onvif::TokenVerdict::NotDigest},
        {"unknown user", goodToken(), std::nullopt, kCreatedSeconds, onvif::TokenVerdict::UnknownUser},
        {"wrong password", goodToken(), std::string("guess"), kCreatedSeconds, onvif::TokenVerdict::BadDigest},
        {"wrong digest", wrongDigest, std::string(kPassword), kCreatedSeconds, onvif::TokenVerdict::BadDigest},
        {"too old", goodToken(), std::string(kPassword), kCreatedSeconds + window + 1, onvif::TokenVerdict::Stale},
        {"too new", goodToken(), std::string(kPassword), kCreatedSeconds - window - 1, onvif::TokenVerdict::Stale},
        {"at the window's end", goodToken(), std::string(kPassword), kCreatedSeconds + window,
            onvif::TokenVerdict::Accepted},
        {"the same nonce again", goodToken(), std::string(kPassword), kCreatedSeconds, onvif::TokenVerdict::Replayed},
    };
    // One checker runs through all the rows, so their order matters. The rows before "at the
    // window's end" bring the same nonce and are refused, yet that row is still accepted, so a
    // refused token does not use up its nonce. The accepted row does, which makes the next one a
    // replay; moving the rows changes the verdicts.
    onvif::TokenCheck check;
    for (const VerdictCase& row : cases)
        EXPECT_EQ(check.check(row.token, row.password, row.now), row.verdict) << row.name;
}

// The 16 Base64 spellings of the 16 bytes of kNonce: the last digit before "==" carries two bits.
std::vector<std::string> spellingsOfTheNonce()
{
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string nonce = kNonce;
    // The nonce has 24 characters, so this is index 21, the last digit before the two padding
    // signs. The 21 digits before it carry 126 bits and this one adds the missing 2 to make 16
    // bytes.
    const size_t last = nonce.size() - 3;
    // Keeps the two upper bits of the six-bit digit, the ones that belong to the nonce. For kNonce
    // the digit is "g", number 32, and 32 & 0x30 is 32, so the loop below yields the digits 32 to
    // 47, "g" to "v".
    const size_t high = std::string(kDigits).find(nonce[last]) & 0x30;
    std::vector<std::string> spellings;
    for (size_t low = 0; low < 16; ++low)
        spellings.push_back(nonce.substr(0, last) + kDigits[high | low] + "==");
    return spellings;
}

TEST(TokenCheck, ANonceIsTakenOnceHoweverItIsSpelt)
{
    onvif::TokenCheck check;
    const std::vector<std::string> spellings = spellingsOfTheNonce();
    // Guards the list itself: without kNonce in it no spelling would be expected to be accepted.
    // The loop also needs kNonce to come first, which it does because the four spare bits of its
    // last digit are zero.
    ASSERT_NE(std::find(spellings.begin(), spellings.end(), kNonce), spellings.end());
    for (const std::string& spelling : spellings) {
        onvif::UsernameToken token = goodToken();
        token.nonce = spelling;
        token.password = onvif::passwordDigest(spelling, kCreated, kPassword).value_or("");
        EXPECT_EQ(token.password, kDigest) << "the digest is over the bytes: " << spelling;
        EXPECT_EQ(check.check(token, std::string(kPassword), kCreatedSeconds),
            spelling == kNonce ? onvif::TokenVerdict::Accepted : onvif::TokenVerdict::Replayed) << spelling;
    }
    // The other way round: an unusual spelling comes first, and then the usual one must count as a
    // replay. A memory that kept the text of the nonce would fail one of the two directions.
    onvif::TokenCheck fresh;
    onvif::UsernameToken other = goodToken();
    other.nonce = spellings.front() == kNonce ? spellings.back() : spellings.front();
    // The digest needs no new computation, since both spellings decode to the same bytes.
    other.password = kDigest;
    EXPECT_EQ(fresh.check(other, std::string(kPassword), kCreatedSeconds), onvif::TokenVerdict::Accepted);
    EXPECT_EQ(fresh.check(goodToken(), std::string(kPassword), kCreatedSeconds), onvif::TokenVerdict::Replayed);
}

TEST(NonceMemory, NoncesGoInTheOrderOfTheirTimeAndEachUserHasItsBound)
{
    // At most 3 nonces for one user and 5 in all. The arguments of take are the user, the nonce,
    // the last second it is kept and the present second.
    onvif::NonceMemory memory(3, 5);
    using onvif::NonceVerdict;
    // The three times are 30, 10 and 20, out of order on purpose: nonces must be forgotten by
    // their time and not by the order in which they came.
    EXPECT_EQ(memory.take("a", "n1", 30, 0), NonceVerdict::Taken);
    EXPECT_EQ(memory.take("a", "n2", 10, 0), NonceVerdict::Taken);
    EXPECT_EQ(memory.take("a", "n3", 20, 0), NonceVerdict::Taken);
    EXPECT_EQ(memory.take("a", "n4", 40, 0), NonceVerdict::Crowded) << "a's bound";
    EXPECT_EQ(memory.take("b", "n1", 40, 0), NonceVerdict::Replayed) << "a nonce is one whoever brings it";
    EXPECT_EQ(memory.take("b", "n5", 40, 0), NonceVerdict::Taken);
    EXPECT_EQ(memory.take("b", "n6", 40, 0), NonceVerdict::Taken);
    EXPECT_EQ(memory.take("c", "n7", 40, 0), NonceVerdict::Crowded) << "the bound of all";
    EXPECT_EQ(memory.size(), 5u);
    // The user is at its bound and the memory is full, yet the verdict is Replayed, so a known
    // nonce is looked for before the bounds are applied.
    EXPECT_EQ(memory.take("a", "n2", 40, 10), NonceVerdict::Replayed) << "kept up to its time";
    // At 11 the nonce kept until 10 is gone, which frees the one place the total bound had lacked.
    // The memory then holds n1, n3, n5, n6 and n2 again.
    EXPECT_EQ(memory.take("c", "n2", 40, 11), NonceVerdict::Taken) << "forgotten after its time";
    EXPECT_EQ(memory.size(), 5u);
    EXPECT_EQ(memory.take("a", "n8", 40, 21), NonceVerdict::Taken) << "n3 went, so a has room";
    EXPECT_EQ(memory.take("a", "n9", 40, 31), NonceVerdict::Taken) << "n1 went";
    EXPECT_EQ(memory.size(), 5u);
    // By now the nonces left are all kept until 40, so at 41 they go together and only the new one
    // remains.
    EXPECT_EQ(memory.take("d", "n10", 50, 41), NonceVerdict::Taken);
    EXPECT_EQ(memory.size(), 1u);
}

// Nonces of 16 bytes, each its own: the varying digits are full Base64 digits.
std::string countedNonce(size_t count)
{
    // The first four digits count in base 64, lowest digit first, which gives 64^4 different
    // nonces. For 10001 the digits are 17, 28, 2 and 0, so the text begins with "RcCA". The digit
    // before "==" stays fixed, because a change in its four spare bits would not change the bytes.
    constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string nonce(22, 'A');
    for (size_t i = 0; i < 4; ++i, count /= 64)
        nonce[i] = kDigits[count % 64];
    return nonce + "==";
}

TEST(TokenCheck, OneUserFillingItsNonceMemoryCrowdsOutNoOther)
{
    // Has to equal the number of nonces TokenCheck keeps for one user: the loop fills it exactly
    // and the next token is expected to be crowded out.
    constexpr size_t kPerUser = 10000;
    onvif::TokenCheck check;
    // The nonce is part of what is hashed, so each token needs a digest of its own. Otherwise it
    // would be refused for the digest before the memory is asked.
    const auto tokenOf = [](const std::string& user, size_t count) {
        onvif::UsernameToken token = goodToken();
        token.username = user;
        token.nonce = countedNonce(count);
        token.password = onvif::passwordDigest(token.nonce, kCreated, kPassword).value_or("");
        return token;
    };
    for (size_t i = 0; i < kPerUser; ++i)
        ASSERT_EQ(check.check(tokenOf("flood", i), std::string(kPassword), kCreatedSeconds),
            onvif::TokenVerdict::Accepted) << i;
    EXPECT_EQ(check.check(tokenOf("flood", kPerUser), std::string(kPassword), kCreatedSeconds),
        onvif::TokenVerdict::Crowded);
    // Accepted while the other user is full, so the verdict above came from that user's own bound
    // and the total bound is higher.
    EXPECT_EQ(check.check(tokenOf("admin", kPerUser + 1), std::string(kPassword), kCreatedSeconds),
        onvif::TokenVerdict::Accepted);
}

TEST(OnvifUsers, UserTextsAreCheckedAndSavedOwnerOnly)
{
    // The name ends at the first colon, so a password may hold further colons and blanks, while a
    // name may hold no blank. A line break is refused because the file keeps one user per line.
    for (const char* bad : {"nocolon", ":password", "name:", "two words:password", "name:pass\nword"})
        EXPECT_FALSE(onvif::parseUser(bad)) << bad;
    const std::optional<onvif::OnvifUser> user = onvif::parseUser("admin:pass:word with blanks");
    ASSERT_TRUE(user);
    EXPECT_EQ(user->name, "admin");
    EXPECT_EQ(user->password, "pass:word with blanks");

    const DeviceRoot root;
    EXPECT_FALSE(onvif::passwordOf("admin"));
    ASSERT_TRUE(onvif::saveUser(*user));
    ASSERT_TRUE(onvif::saveUser(onvif::OnvifUser {"viewer", "one"}));
    // A second save under the same name replaces the line; the file read below holds one line for
    // viewer, with the later password, and leaves admin as it was.
    ASSERT_TRUE(onvif::saveUser(onvif::OnvifUser {"viewer", "two"}));
    EXPECT_EQ(onvif::passwordOf("admin").value_or(""), "pass:word with blanks");
    EXPECT_EQ(onvif::passwordOf("viewer").value_or(""), "two");
    EXPECT_EQ(root.read("/mnt/mtd/onvif/users"), "admin:pass:word with blanks\nviewer:two\n");
    struct stat file { };
    ASSERT_EQ(::stat(onvif::usersFilePath().c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0600u);
}

// In a child, so that a reader that waits on a FIFO ends at the alarm instead of hanging the test.
TEST(OnvifUsers, AUsersFileThatIsNoRegularFileHoldsNoUsersAndIsNotWaitedOn)
{
    const DeviceRoot root;
    // Saving once creates the directory, so the plants below have a place to go.
    ASSERT_TRUE(onvif::saveUser(onvif::OnvifUser {"admin", "secret"}));
    const std::string users = onvif::usersFilePath();
    // A link to a device that never ends, a FIFO without a writer, a directory, and a regular file
    // whose first line is a right entry but which goes on for 10 MiB. The last one must hold no
    // users either, although its beginning could be read.
    const std::vector<std::function<void()>> plants = {
        [&] { ASSERT_EQ(::symlink("/dev/zero", users.c_str()), 0); },
        [&] { ASSERT_EQ(::mkfifo(users.c_str(), 0600), 0); },
        [&] { ASSERT_EQ(::mkdir(users.c_str(), 0700), 0); },
        [&] { writeFileBytes(users, "admin:secret\n" + std::string(10 << 20, 'x')); },
    };
    for (size_t i = 0; i < plants.size(); ++i) {
        // Clears the plant of the round before, since creating a link, FIFO or directory fails on
        // a name that exists. For the link only the link is removed, not what it points to.
        std::filesystem::remove_all(users);
        plants[i]();
        // The child exits with 0 when no password is found. A signal from the alarm is not an exit
        // with code 0, so waiting counts as a failure. std::_Exit skips exit handlers and static
        // destructors, which belong to the parent's run of the test.
        EXPECT_EXIT(
            {
                ::alarm(20);
                std::_Exit(onvif::passwordOf("admin") ? 1 : 0);
            },
            ::testing::ExitedWithCode(0), "")
            << "plant " << i;
    }
}

TEST(OnvifUsers, TheDirectoryIsMadeOwnerOnlyEvenWhenItWasThere)
{
    const DeviceRoot root;
    const std::string dir = root.file("/mnt/mtd/onvif");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    // Set by chmod because the mode given to mkdir is cut by the umask, so 0777 there might not
    // arrive in full.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    ASSERT_TRUE(onvif::saveUser(onvif::OnvifUser {"admin", "secret"}));
    struct stat status { };
    ASSERT_EQ(::stat(dir.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);

    // A link in the directory's place is not followed.
    const std::string elsewhere = root.file("/elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0777), 0);
    // The directory has to go first, as symlink fails on an existing name.
    std::filesystem::remove_all(dir);
    ASSERT_EQ(::symlink(elsewhere.c_str(), dir.c_str()), 0);
    // Two checks belong together here: the save must report failure, and nothing may have been
    // written through the link before it did.
    EXPECT_FALSE(onvif::saveUser(onvif::OnvifUser {"admin", "secret"}));
    EXPECT_FALSE(std::filesystem::exists(elsewhere + "/users"));
}

} // namespace

// kCreated's instant in the forms xs:dateTime writes it.
TEST(XsdDateTime, EveryFormOfOneInstantReadsAsIt)
{
    // An offset is taken off to get UTC: 16:00+01:00 and 09:30-05:30 are both 15:00. With +14:00
    // the local date is already the 24th, and 24:00 at +09:00 is midnight at the start of the
    // 24th, which is 15:00 UTC on the 23rd. A time without a zone is read as UTC.
    const char* const forms[] = {"2026-12-23T15:00:00Z", "2026-12-23T15:00:00.250Z", "2026-12-23T15:00:00+00:00",
        "2026-12-23T15:00:00-00:00", "2026-12-23T16:00:00+01:00", "2026-12-23T09:30:00.5-05:30",
        "2026-12-24T05:00:00+14:00", "2026-12-23T15:00:00", "2026-12-23T24:00:00.000+09:00"};
    for (const char* form : forms)
        EXPECT_EQ(onvif::readXsdDateTime(form).value_or(0), kCreatedSeconds) << form;
}

TEST(XsdDateTime, RefusesWhatIsNoDateTime)
{
    // The near misses mark the borders: offsets end at 14:00 exactly, 24:00:00 allows no further
    // second or fraction, second 60 is not taken, a year has four digits and is not 0000, and 2026
    // has no 29 February.
    const char* const bad[] = {"", "yesterday", "2026-12-23", "2026-12-23T15:00Z", "2026-12-23 15:00:00Z",
        "2026-12-23T15:00:00.Z", "2026-12-23T15:00:00+1:00", "2026-12-23T15:00:00+01", "2026-12-23T15:00:00+15:00",
        "2026-12-23T15:00:00+14:30", "2026-12-23T15:00:00+01:60", "2026-12-23T15:00:00ZZ", "2026-12-23T15:00:60Z",
        "2026-12-23T25:00:00Z", "2026-12-23T24:00:01Z", "2026-12-23T24:00:00.1Z", "2026-02-29T00:00:00Z",
        "2026-13-01T00:00:00Z", "0000-01-01T00:00:00Z", "12026-12-23T15:00:00Z", "2026-12-23T15:00:00z"};
    for (const char* text : bad)
        EXPECT_FALSE(onvif::readXsdDateTime(text)) << text;
    EXPECT_TRUE(onvif::readXsdDateTime("2028-02-29T00:00:00Z")) << "a leap day";
}

TEST(DeviceNetwork, ResolverConfigurationKeepsAddressesAndTheLastSearchList)
{
    const onvif::ResolverConfig config = onvif::readResolverConfig("# comment\nnameserver 192.0.2.1\n"
                                                                   "nameserver not-an-address\nnameserver 2001:db8::1\n"
                                                                   "search old.example\nnameserver fe80::1%eth0\n"
                                                                   "domain a.example\nsearch b.example c.example\n"
                                                                   "nameserver 192.0.2.2\nnameserver 192.0.2.3\n");
    EXPECT_EQ(config.nameservers, (std::vector<std::string> {"192.0.2.1", "2001:db8::1", "192.0.2.2"}));
    // The search and domain lines replace one another, so the last of them decides and nothing of
    // the earlier ones is added to it.
    EXPECT_EQ(config.searchDomains, (std::vector<std::string> {"b.example", "c.example"}));
}

TEST(XsdDateTime, DurationsInDaysHoursMinutesAndSeconds)
{
    const std::pair<const char*, std::time_t> good[] = {{"PT60S", 60}, {"PT1M", 60}, {"PT1M30.5S", 90}, {"PT2H", 7200},
        {"P1D", 86400}, {"P1DT1S", 86401}, {"PT0S", 0}, {"PT10.000S", 10}};
    // PT0S is a valid duration of 0 seconds, so a refusal has to show as -1 to differ from it.
    // Fractions are dropped: PT1M30.5S gives 90.
    for (const auto& [text, seconds] : good)
        EXPECT_EQ(onvif::readXsdDuration(text).value_or(-1), seconds) << text;
    // Months and years have no fixed length in seconds. Each unit may come once and in falling
    // order, a T needs something after it, only seconds take a fraction, with digits on both sides
    // of the point, and a count of ten digits is refused.
    const char* const bad[] = {"", "P", "PT", "P1DT", "60", "PT60", "-PT60S", "P1M", "P1Y", "PT1S1M", "PT1H1H",
        "PT.5S", "PT1.S", "PT1.5M", "PT1234567890S", "pt60s", "PT60S "};
    for (const char* text : bad)
        EXPECT_FALSE(onvif::readXsdDuration(text)) << text;
}

namespace {

constexpr char kDigestRealm[] = "realm";
constexpr char kDigestPassword[] = "Circle Of Life";
constexpr std::time_t kDigestNow = 1700000000;

// The fields curl --digest sends for GET /snap, computed as RFC 7616 says.
std::map<std::string, std::string> digestAnswer(const std::string& nonce, const std::string& nc,
                                                const std::string& password = kDigestPassword)
{
    // The first hash covers user, realm and password, the second the method and the path. The
    // response then joins both with the nonce, the count, the client's nonce and the qop, so an
    // answer for another count needs a response of its own.
    const std::string ha1 = onvif::md5Hex(std::string("Mufasa:") + kDigestRealm + ":" + password);
    const std::string ha2 = onvif::md5Hex("GET:/snap");
    return {{"username", "Mufasa"}, {"realm", kDigestRealm}, {"nonce", nonce}, {"uri", "/snap"},
            {"qop", "auth"},        {"nc", nc},              {"cnonce", "0a4f113b"},
            {"response", onvif::md5Hex(ha1 + ":" + nonce + ":" + nc + ":0a4f113b:auth:" + ha2)}};
}

onvif::DigestVerdict digestCheck(onvif::DigestNonces& nonces, const std::map<std::string, std::string>& fields,
                                 std::time_t now = kDigestNow)
{
    // The method is passed in beside the fields because the header does not carry it, although the
    // response depends on it.
    return nonces.check(fields, "GET", std::string(kDigestPassword), now);
}

} // namespace

TEST(HttpDigest, HashesAndReadsTheHeaderAsClientsWriteIt)
{
    EXPECT_EQ(onvif::md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // RFC 2617's example of qop=auth.
    const std::string ha1 = onvif::md5Hex("Mufasa:testrealm@host.com:Circle Of Life");
    EXPECT_EQ(onvif::md5Hex(ha1 + ":dcd98b7102dd2f0e8b11d0f600bfb0c093:00000001:0a4f113b:auth:" +
                            onvif::md5Hex("GET:/dir/index.html")),
              "6629fae49393a05397450978507c4ef1");
    // The line mixes what clients send: an escaped quote and a comma inside quotes, a blank before
    // a comma, none after one, bare values beside quoted ones, and an equals sign within a value.
    const auto fields = onvif::digestFields(
        "Digest username=\"a\\\"b\", realm=\"r, s\",nc=00000001 , qop=auth, uri=\"/x?channel=1\"");
    ASSERT_TRUE(fields);
    EXPECT_EQ(*fields, (std::map<std::string, std::string>{
                           {"username", "a\"b"}, {"realm", "r, s"}, {"nc", "00000001"}, {"qop", "auth"}, {"uri", "/x?channel=1"}}));
    // In order: another scheme, a quote left open, a name given twice, a name without a value, an
    // empty header, and no blank after the scheme.
    for (const char* refused : {"Basic dXNlcjpwYXNz", "Digest username=\"open", "Digest realm=a, realm=b", "Digest x",
                                "", "Digestusername=a"})
        EXPECT_FALSE(onvif::digestFields(refused)) << refused;
}

TEST(HttpDigest, EachNonceCountIsTakenOnceWhileTheNonceLives)
{
    onvif::DigestNonces nonces;
    const std::string nonce = nonces.issue(kDigestNow);
    ASSERT_EQ(nonce.size(), 32u);
    EXPECT_NE(nonces.issue(kDigestNow), nonce);
    // Counts must rise but may leave gaps: after 1 comes 0000000a, which is 10, and then 2 is
    // refused although it was never used.
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "00000001")), onvif::DigestVerdict::Accepted);
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "00000001")), onvif::DigestVerdict::Refused);
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "0000000a")), onvif::DigestVerdict::Accepted);
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "00000002")), onvif::DigestVerdict::Refused);
    // A wrong password or an unknown user does not use up the count, as 0000000b is accepted
    // further down.
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "0000000b", "wrong")), onvif::DigestVerdict::Refused);
    EXPECT_EQ(nonces.check(digestAnswer(nonce, "0000000b"), "GET", std::nullopt, kDigestNow),
              onvif::DigestVerdict::Refused);
    // The response fits, but the nonce was never issued. That is Stale and not Refused, so a
    // client learns to try again with a new nonce instead of doubting its password.
    EXPECT_EQ(digestCheck(nonces, digestAnswer("0123456789abcdef0123456789abcdef", "00000001")),
              onvif::DigestVerdict::Stale);
    // A nonce still lives at exactly kLifetime seconds and is stale one second later.
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "0000000b"), kDigestNow + onvif::DigestNonces::kLifetime),
              onvif::DigestVerdict::Accepted);
    EXPECT_EQ(digestCheck(nonces, digestAnswer(nonce, "0000000c"), kDigestNow + onvif::DigestNonces::kLifetime + 1),
              onvif::DigestVerdict::Stale);
}

TEST(HttpDigest, AnAnswerMissingAPartOrOfAnotherKindIsRefused)
{
    onvif::DigestNonces nonces;
    const std::string nonce = nonces.issue(kDigestNow);
    const std::map<std::string, std::string> good = digestAnswer(nonce, "00000001");
    // Drops one of the eight fields at a time. Without the nonce field the answer is malformed, so
    // the verdict is Refused and not Stale.
    for (const auto& [name, value] : good) {
        std::map<std::string, std::string> missing = good;
        missing.erase(name);
        EXPECT_EQ(digestCheck(nonces, missing), onvif::DigestVerdict::Refused) << name;
    }
    // The algorithm is added to the answer, while the other entries overwrite a field it has. The
    // response stays that of the good answer.
    const std::pair<const char*, const char*> changed[] = {
        {"qop", "auth-int"}, {"algorithm", "SHA-256"}, {"nc", "1"}, {"nc", "0000000x"}, {"uri", "/other"}};
    for (const auto& [name, value] : changed) {
        std::map<std::string, std::string> other = good;
        other[name] = value;
        EXPECT_EQ(digestCheck(nonces, other), onvif::DigestVerdict::Refused) << name << "=" << value;
    }
    // The untouched answer still passes with the same count, so none of the refusals above spent
    // it.
    EXPECT_EQ(digestCheck(nonces, good), onvif::DigestVerdict::Accepted);
}

TEST(HttpDigest, TheOldestNonceIsForgottenBeyondTheBound)
{
    onvif::DigestNonces nonces;
    const std::string first = nonces.issue(kDigestNow);
    const std::string second = nonces.issue(kDigestNow + 1);
    // Starts at 2 because two nonces are out already; afterwards exactly kMaxNonces are held, and
    // the next one issued has to push one out.
    for (size_t i = 2; i < onvif::DigestNonces::kMaxNonces; ++i)
        nonces.issue(kDigestNow + 1);
    // Using the first nonce does not save it: the one issued longest ago goes, not the one used
    // longest ago.
    EXPECT_EQ(digestCheck(nonces, digestAnswer(first, "00000001")), onvif::DigestVerdict::Accepted);
    nonces.issue(kDigestNow + 1);
    // Asked with a new count, so that a count already spent cannot be the reason for the verdict.
    EXPECT_EQ(digestCheck(nonces, digestAnswer(first, "00000002")), onvif::DigestVerdict::Stale);
    EXPECT_EQ(digestCheck(nonces, digestAnswer(second, "00000001")), onvif::DigestVerdict::Accepted);
}

namespace {

// The port serves as a mark and is stored without byte swapping. The message carries the same
// number, which lets the test tell whether an answer kept its own address. The due time is left at
// its default.
onvif::DelayedReplies::Held heldTo(uint16_t port)
{
    sockaddr_storage to {};
    reinterpret_cast<sockaddr_in&>(to).sin_family = AF_INET;
    reinterpret_cast<sockaddr_in&>(to).sin_port = port;
    return onvif::DelayedReplies::Held {{}, "answer " + std::to_string(port), to, sizeof(sockaddr_in)};
}

} // namespace

// Each answer falls due within the longest delay, in order of its due time, and no earlier than
// the timeout said; beyond the bound an answer is dropped.
TEST(DelayedReplies, AnswersFallDueWithinTheDelayAndAreBounded)
{
    using onvif::DelayedReplies;
    DelayedReplies replies;
    const DelayedReplies::Clock::time_point start {};
    // With nothing held the timeout is -1, which poll takes as waiting without end.
    EXPECT_EQ(replies.timeoutMs(start), -1);
    for (size_t i = 0; i < DelayedReplies::kMaxHeld; ++i) {
        const DelayedReplies::Held held = heldTo(static_cast<uint16_t>(i));
        EXPECT_TRUE(replies.hold(held.message, held.to, held.size, start));
    }
    // The first answers stay when the hold is full; the new one is turned away and the caller is
    // told so.
    EXPECT_FALSE(replies.hold("one too many", heldTo(0).to, sizeof(sockaddr_in), start));
    const int timeout = replies.timeoutMs(start);
    EXPECT_GE(timeout, 0);
    EXPECT_LE(timeout, std::chrono::milliseconds(DelayedReplies::kMaxDelay).count());
    // The timeout must hit the first due time exactly: a millisecond before it nothing may go out,
    // and at it at least one answer must.
    const auto firstDue = start + std::chrono::milliseconds(timeout);
    EXPECT_TRUE(replies.takeDue(firstDue - std::chrono::milliseconds(1)).empty());
    std::vector<DelayedReplies::Held> due = replies.takeDue(firstDue);
    ASSERT_FALSE(due.empty());
    // No delay is longer than kMaxDelay, so at this moment the rest must be due. Appended to the
    // first batch, the whole list has to be in order of due time.
    const std::vector<DelayedReplies::Held> rest = replies.takeDue(start + DelayedReplies::kMaxDelay);
    due.insert(due.end(), rest.begin(), rest.end());
    ASSERT_EQ(due.size(), DelayedReplies::kMaxHeld);
    std::set<std::string> messages;
    for (size_t i = 0; i < due.size(); ++i) {
        EXPECT_TRUE(i == 0 || due[i - 1].due <= due[i].due) << i;
        EXPECT_EQ(due[i].message, "answer " + std::to_string(reinterpret_cast<const sockaddr_in&>(due[i].to).sin_port));
        messages.insert(due[i].message);
    }
    // A set of the messages shows that no answer was lost and another given twice, which the plain
    // number above could not tell.
    EXPECT_EQ(messages.size(), DelayedReplies::kMaxHeld);
    EXPECT_EQ(replies.timeoutMs(start), -1);
    EXPECT_TRUE(replies.hold("room again", heldTo(1).to, sizeof(sockaddr_in), start));
}

// At the stop every answer goes, due or not.
TEST(DelayedReplies, TakeAllEmptiesTheHold)
{
    onvif::DelayedReplies replies;
    const onvif::DelayedReplies::Clock::time_point start {};
    for (uint16_t port : {1, 2, 3})
        ASSERT_TRUE(replies.hold("answer", heldTo(port).to, sizeof(sockaddr_in), start));
    // No time is given and the answers were held just now, so those not yet due have to come too.
    EXPECT_EQ(replies.takeAll().size(), 3u);
    EXPECT_EQ(replies.timeoutMs(start), -1);
    EXPECT_TRUE(replies.takeDue(start + onvif::DelayedReplies::kMaxDelay).empty());
}

namespace {

constexpr char kConcreteSet[] = "http://www.onvif.org/ver10/tev/topicExpression/ConcreteSet";
constexpr char kConcrete[] = "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Concrete";
constexpr char kSimple[] = "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Simple";

// The topics of eventTopics() by name: DayNight, IrCutFilter, ImagingPreset.
std::vector<bool> topicsNamed(std::initializer_list<const char*> names)
{
    // One flag for each topic in the order of eventTopics(), the same shape as
    // TopicChoice::chosen, so the two compare by position. A name that matches no topic sets no
    // flag and is not reported.
    std::vector<bool> chosen;
    for (const onvif::EventTopic& topic : onvif::eventTopics()) {
        chosen.push_back(std::any_of(names.begin(), names.end(),
                                     [&topic](const char* name) { return std::string(name) == topic.name; }));
    }
    return chosen;
}

// A Filter as a client writes it, the topic namespaces under prefixes of its own choosing.
onvif::TopicChoice choiceOf(const std::string& filterBody)
{
    // The expressions are text, so the prefixes in them are not resolved by the XML parser. The
    // declarations on this root are what chooseTopics has to look them up in.
    const std::string text = "<tev:Filter xmlns:tev=\"http://www.onvif.org/ver10/events/wsdl\" "
                             "xmlns:wsnt=\"http://docs.oasis-open.org/wsn/b-2\" xmlns:on=\"http://www.onvif.org/ver10/topics\" "
                             "xmlns:cam=\"urn:tarvix:events\">" + filterBody + "</tev:Filter>";
    // The document ends with this function, so the choice returned must hold its own copies of
    // whatever texts it reports.
    TiXmlDocument document;
    document.Parse(text.c_str());
    EXPECT_FALSE(document.Error()) << text;
    return onvif::chooseTopics(document.RootElement());
}

std::string expression(const char* dialect, const std::string& text)
{
    // The text goes in without escaping, so an expression given here must not hold characters that
    // XML reserves.
    return std::string("<wsnt:TopicExpression Dialect=\"") + dialect + "\">" + text + "</wsnt:TopicExpression>";
}

} // namespace

// Paths by namespace, alternatives, subtrees, dialects, several expressions together.
TEST(TopicFilter, ChoosesTheTopicsTheExpressionsName)
{
    struct Case {
        std::string filter;
        std::vector<bool> chosen;
    };
    // No filter at all chooses every topic. Alternatives add up, and one that names nothing here,
    // such as on:Device//., does no harm beside one that does. Separate expressions narrow each
    // other: the whole subtree together with IrCutFilter leaves IrCutFilter.
    const Case cases[] = {
        {"", topicsNamed({"DayNight", "IrCutFilter", "ImagingPreset"})},
        {expression(kConcreteSet, "on:VideoSource/cam:DayNight"), topicsNamed({"DayNight"})},
        {expression(kConcreteSet, " on:VideoSource/cam:DayNight | on:VideoSource/cam:ImagingPreset\n"),
         topicsNamed({"DayNight", "ImagingPreset"})},
        {expression(kConcreteSet, "on:VideoSource//."), topicsNamed({"DayNight", "IrCutFilter", "ImagingPreset"})},
        {expression(kConcreteSet, "on:VideoSource/cam:IrCutFilter//."), topicsNamed({"IrCutFilter"})},
        {expression(kConcreteSet, "on:VideoSource/cam:DayNight|on:Device//."), topicsNamed({"DayNight"})},
        {expression(kConcrete, "on:VideoSource/cam:ImagingPreset"), topicsNamed({"ImagingPreset"})},
        // A prefix declared on the expression itself; a default namespace for the root.
        {"<wsnt:TopicExpression xmlns:z=\"urn:tarvix:events\" xmlns=\"http://www.onvif.org/ver10/topics\" Dialect=\"" +
             std::string(kConcreteSet) + "\">VideoSource/z:DayNight</wsnt:TopicExpression>",
         topicsNamed({"DayNight"})},
        // Every expression must hold; a MessageContent filter is not applied.
        {expression(kConcreteSet, "on:VideoSource//.") + expression(kConcrete, "on:VideoSource/cam:IrCutFilter"),
         topicsNamed({"IrCutFilter"})},
        {"<wsnt:MessageContent Dialect=\"x\">boolean(1)</wsnt:MessageContent>",
         topicsNamed({"DayNight", "IrCutFilter", "ImagingPreset"})},
    };
    for (const Case& each : cases) {
        const onvif::TopicChoice choice = choiceOf(each.filter);
        EXPECT_FALSE(choice.problem) << each.filter << ": " << choice.refused;
        EXPECT_EQ(choice.chosen, each.chosen) << each.filter;
    }
}

TEST(TopicFilter, RefusesUnknownDialectsMalformedExpressionsAndOtherFilters)
{
    using onvif::FilterProblem;
    struct Case {
        std::string filter;
        FilterProblem problem;
        std::string refused;
    };
    // The refused text names what the client sent: the dialect, the expression, both expressions
    // joined by "and" when only their combination leaves nothing, or the element of an unknown
    // filter. A bad form is InvalidExpression, while a right form that meets no topic is
    // TopicNotSupported, as with a known name under the wrong namespace.
    const Case cases[] = {
        {expression("http://docs.oasis-open.org/wsn/t-1/TopicExpression/Full", "on:VideoSource/*"),
         FilterProblem::DialectUnknown, "http://docs.oasis-open.org/wsn/t-1/TopicExpression/Full"},
        {"<wsnt:TopicExpression>on:VideoSource</wsnt:TopicExpression>", FilterProblem::DialectUnknown, ""},
        {expression(kConcreteSet, "on:VideoSource/*"), FilterProblem::InvalidExpression, "on:VideoSource/*"},
        {expression(kConcreteSet, "on:VideoSource//cam:DayNight"), FilterProblem::InvalidExpression,
         "on:VideoSource//cam:DayNight"},
        {expression(kConcreteSet, "on:VideoSource/cam:DayNight|"), FilterProblem::InvalidExpression,
         "on:VideoSource/cam:DayNight|"},
        {expression(kConcreteSet, ""), FilterProblem::InvalidExpression, ""},
        {expression(kConcreteSet, "nope:VideoSource/cam:DayNight"), FilterProblem::InvalidExpression,
         "nope:VideoSource/cam:DayNight"},
        {expression(kConcreteSet, "on:Video Source"), FilterProblem::InvalidExpression, "on:Video Source"},
        {expression(kConcrete, "on:VideoSource/cam:DayNight|on:VideoSource/cam:IrCutFilter"),
         FilterProblem::InvalidExpression, "on:VideoSource/cam:DayNight|on:VideoSource/cam:IrCutFilter"},
        {expression(kConcrete, "on:VideoSource//."), FilterProblem::InvalidExpression, "on:VideoSource//."},
        {expression(kSimple, "on:VideoSource/cam:DayNight"), FilterProblem::InvalidExpression,
         "on:VideoSource/cam:DayNight"},
        // Well formed, but naming no topic of the camera: the root alone carries none.
        {expression(kSimple, "on:VideoSource"), FilterProblem::TopicNotSupported, "on:VideoSource"},
        {expression(kConcreteSet, "on:VideoSource"), FilterProblem::TopicNotSupported, "on:VideoSource"},
        {expression(kConcreteSet, "cam:VideoSource/cam:DayNight"), FilterProblem::TopicNotSupported,
         "cam:VideoSource/cam:DayNight"},
        {expression(kConcrete, "on:VideoSource/cam:DayNight") + expression(kConcrete, "on:VideoSource/cam:IrCutFilter"),
         FilterProblem::TopicNotSupported, "on:VideoSource/cam:DayNight and on:VideoSource/cam:IrCutFilter"},
        {"<wsnt:ProducerProperties Dialect=\"x\">true()</wsnt:ProducerProperties>", FilterProblem::UnknownFilter,
         "ProducerProperties"},
    };
    for (const Case& each : cases) {
        const onvif::TopicChoice choice = choiceOf(each.filter);
        // Stops the test here, since the next check dereferences the problem.
        ASSERT_TRUE(choice.problem) << each.filter;
        EXPECT_EQ(*choice.problem, each.problem) << each.filter;
        EXPECT_EQ(choice.refused, each.refused) << each.filter;
    }
    // The local name of a foreign filter says little by itself, so its namespace is reported as
    // well, resolved from the prefix.
    EXPECT_EQ(choiceOf("<cam:Mine/>").refusedNs, "urn:tarvix:events");
}
