// tarvix-host serve over loopback: the settings page's HTTP interface, its refusals, and a server
// that stays up through broken connections and stops cleanly; the program runs as a process.
#include <gtest/gtest.h>

#ifdef TARVIX_SERVE_EXE

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fstream>
#include <filesystem>
#include <set>
#include <sstream>
#include <map>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <tinyxml.h>
#include <unistd.h>

#include "ConnectionDeadlines.h"
#include "OnvifNames.h"
#include "ProcessRunner.h"
#include "TestSupport.h"
#include "TokenCheck.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = TARVIX_SERVE_EXE;
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kSchemeDir[] = "/mnt/mtd/code/config_file/";
constexpr char kSchemeZeroFile[] = "/mnt/mtd/code/config_file/sensor0.cfg";
constexpr int kBadInput = 2;
constexpr int kFailure = 1;
constexpr int kSetOption = 0;
constexpr u32 kBrightness = 34;
constexpr u32 kSaturation = 2337;
constexpr u32 kMaxShutter = 49;
constexpr int32_t kFactoryValue = 50;
// How long the test waits for an answer.
constexpr int kAnswerTimeoutSeconds = 30;
// The server's limits: body bytes, and pairs or ids in one request.
constexpr size_t kBodyLimit = 64 * 1024;
constexpr size_t kMaxItems = 512;

struct Answer {
    int status = 0;
    std::string headers;
    std::string body;
};

// One TCP connection to the server, closed on destruction.
class Connection {
public:
    Connection(const std::string& address, int port) : m_nFd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        const timeval timeout{kAnswerTimeoutSeconds, 0};
        setsockopt(m_nFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &to.sin_addr);
        m_bConnected = ::connect(m_nFd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
    }
    ~Connection() { ::close(m_nFd); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool connected() const { return m_bConnected; }

    void send(const std::string& bytes)
    {
        for (size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(m_nFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }

    // Everything the server sends until it closes (or the timeout).
    std::string receiveAll()
    {
        while (receiveMore()) {
        }
        return take(m_strBuffer.size());
    }

    // The bytes up to and with the first end mark; what came so far when the server closes first.
    std::string receiveThrough(const std::string& end)
    {
        size_t found = std::string::npos;
        while ((found = m_strBuffer.find(end)) == std::string::npos && receiveMore()) {
        }
        return take(found == std::string::npos ? m_strBuffer.size() : found + end.size());
    }

    // One answer with its Content-Length body, leaving the connection open for the next one.
    std::string receiveAnswer()
    {
        std::string answer = receiveThrough("\r\n\r\n");
        std::smatch length;
        if (std::regex_search(answer, length, std::regex("\r\nContent-Length: (\\d+)", std::regex::icase))) {
            const size_t size = std::stoul(length[1].str());
            while (m_strBuffer.size() < size && receiveMore()) {
            }
            answer += take(std::min(size, m_strBuffer.size()));
        }
        return answer;
    }

    // Whether the server closed the connection (or reset it) before the timeout.
    bool closedByServer()
    {
        char byte = 0;
        for (;;) {
            const ssize_t n = ::recv(m_nFd, &byte, 1, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET))
                return true;
            if (n < 0)
                return false;
        }
    }

private:
    bool receiveMore()
    {
        char chunk[4096];
        const ssize_t n = ::recv(m_nFd, chunk, sizeof(chunk), 0);
        if (n <= 0)
            return false;
        m_strBuffer.append(chunk, static_cast<size_t>(n));
        return true;
    }

    std::string take(size_t size)
    {
        std::string bytes = m_strBuffer.substr(0, size);
        m_strBuffer.erase(0, size);
        return bytes;
    }

    int m_nFd;
    bool m_bConnected = false;
    std::string m_strBuffer;
};

// "HTTP/1.1 200 OK\r\nheaders\r\n\r\nbody"; status 0 when the server sent no whole answer head.
Answer parseAnswer(const std::string& raw)
{
    const std::string statusLine = "HTTP/1.1 ";
    const std::string headEnd = "\r\n\r\n";
    constexpr size_t kStatusDigits = 3;
    Answer answer;
    const size_t end = raw.find(headEnd);
    if (raw.rfind(statusLine, 0) != 0 || end == std::string::npos)
        return answer;
    answer.status = std::stoi(raw.substr(statusLine.size(), kStatusDigits));
    answer.headers = raw.substr(0, end);
    answer.body = raw.substr(end + headEnd.size());
    return answer;
}

Answer request(int port, const std::string& method, const std::string& path, const std::string& body = "",
               const std::string& headers = "", const std::string& address = kLoopback)
{
    Connection connection(address, port);
    std::string raw = method + " " + path + " HTTP/1.1\r\nHost: " + address + ":" + std::to_string(port) +
                      "\r\nConnection: close\r\n" + headers;
    if (method != "GET")
        raw += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    connection.send(raw + "\r\n" + body);
    return parseAnswer(connection.receiveAll());
}

// A request head to a port with the Host header given, kept alive.
std::string headOf(const std::string& method, const std::string& path, const std::string& host,
                   const std::string& headers = "")
{
    return method + " " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + headers + "\r\n";
}

std::string localHost(int port) { return std::string(kLoopback) + ":" + std::to_string(port); }

std::string header(const Answer& answer, const std::string& name)
{
    const std::regex line("(^|\r\n)" + name + ": ([^\r]*)", std::regex::icase);
    std::smatch match;
    return std::regex_search(answer.headers, match, line) ? match[2].str() : "";
}

// The processor's calls as the server reports them.
struct LoggedCall {
    int channel;
    u32 cmd;
    int opt;
    int32_t value;
    int result;
};

struct CallLog {
    size_t next;
    std::vector<LoggedCall> calls;
};

CallLog callLog(int port, size_t since)
{
    const Answer answer = request(port, "GET", "/api/sim/calls?since=" + std::to_string(since));
    CallLog log{0, {}};
    std::smatch next;
    if (std::regex_search(answer.body, next, std::regex(R"("next":(\d+))")))
        log.next = std::stoul(next[1].str());
    const std::regex call(R"(\{"channel":(-?\d+),"cmd":(\d+),"opt":(-?\d+),"value":(-?\d+),"result":(-?\d+)\})");
    for (std::sregex_iterator it(answer.body.begin(), answer.body.end(), call), end; it != end; ++it) {
        log.calls.push_back({std::stoi((*it)[1].str()), static_cast<u32>(std::stoul((*it)[2].str())),
                             std::stoi((*it)[3].str()), std::stoi((*it)[4].str()), std::stoi((*it)[5].str())});
    }
    return log;
}

std::vector<int32_t> setsOf(const CallLog& log, u32 cmd)
{
    std::vector<int32_t> values;
    for (const LoggedCall& call : log.calls) {
        if (call.cmd == cmd && call.opt == kSetOption)
            values.push_back(call.value);
    }
    return values;
}

std::string valuesOf(int port, const std::string& ids) { return request(port, "GET", "/api/values?ids=" + ids).body; }

// Every scheme and version file with its bytes.
std::map<std::string, std::string> schemeFiles(const DeviceRoot& root)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(root.file(kSchemeDir)))
        files[entry.path().filename().string()] = readFileBytes(entry.path().string());
    return files;
}

int32_t storedValue(const DeviceRoot& root, u32 key)
{
    for (const KeyVal& record : keyValsOf(root.read(kSchemeZeroFile))) {
        if (record.key == key)
            return record.value;
    }
    return -1;
}

// The combo items the UI document offers for a setting.
size_t itemsOf(const std::string& style, u32 key)
{
    TiXmlDocument document;
    document.Parse(style.c_str(), nullptr, TIXML_ENCODING_UTF8);
    std::vector<const TiXmlElement*> open{document.RootElement()};
    while (!open.empty()) {
        const TiXmlElement* element = open.back();
        open.pop_back();
        if (element == nullptr)
            continue;
        int id = -1;
        if (element->QueryIntAttribute("id", &id) == TIXML_SUCCESS && id == static_cast<int>(key)) {
            size_t items = 0;
            for (const TiXmlElement* item = element->FirstChildElement(); item; item = item->NextSiblingElement())
                ++items;
            return items;
        }
        for (const TiXmlElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
            open.push_back(child);
    }
    return 0;
}

// tarvix-host run on a root with some arguments: its output (standard output and error
// together) read as it comes, and its exit status.
class HostProcess {
public:
    HostProcess(const DeviceRoot& root, const std::vector<std::string>& arguments)
        : m_process(commandOf(root, arguments))
    {
    }

    // The port from the "serve: http://..." line; -1 when the program ended or the guard ran out.
    int port()
    {
        const std::string port = m_process.waitForMatch(std::regex(R"(serve: http://[0-9.]+:(\d+)/)"));
        return port.empty() ? -1 : std::stoi(port);
    }

    // Sends the signal (none: waits for the program to end by itself); the exit status, or -1
    // when a signal ended it or the guard ran out.
    int finish(int signal = 0) { return m_process.finish(signal).status; }

    std::string output() const { return m_process.output(); }

private:
    static ProcessCommand commandOf(const DeviceRoot& root, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> args{kProgram, "--root", root.path(), "--console", root.file("/console.log")};
        args.insert(args.end(), arguments.begin(), arguments.end());
        ProcessCommand command(args);
        command.mergeErr = true;
        return command;
    }

    Process m_process;
};

// A server on a fresh copy of the reference device, on a free loopback port; every test ends it
// with SIGTERM and expects a clean stop.
class Serve : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_pServer = std::make_unique<HostProcess>(m_root, std::vector<std::string>{"serve", "--port", "0"});
        m_nPort = m_pServer->port();
        ASSERT_GT(m_nPort, 0) << m_pServer->output();
    }

    void TearDown() override
    {
        EXPECT_EQ(m_pServer->finish(SIGTERM), 0) << m_pServer->output();
        EXPECT_NE(m_pServer->output().find("serve: stopped"), std::string::npos) << m_pServer->output();
    }

    DeviceRoot m_root;
    std::unique_ptr<HostProcess> m_pServer;
    int m_nPort = -1;
};

struct RouteRow {
    const char* method;
    const char* path;
    const char* body;
    const char* contentType;
    const char* answer; // the whole body, or a part of it for the page files and the document
    bool whole;
};

TEST_F(Serve, EachReadingRouteAnswersFromTheController)
{
    const RouteRow rows[] = {
        {"GET", "/", "", "text/html", "<html", false},
        {"GET", "/index.html", "", "text/html", "id=\"tabs\"", false},
        {"GET", "/app.js", "", "text/javascript", "/api/set", false},
        {"GET", "/events.js", "", "text/javascript", "/api/events", false},
        {"GET", "/dom.js", "", "text/javascript", "pictureFrame", false},
        {"GET", "/style.css", "", "text/css", ".setting", false},
        {"GET", "/api/style", "", "application/xml", "<tab key=\"image\" label=\"Image\">", false},
        {"GET", "/api/values?ids=(34,2337)", "", "text/plain", "(34,50)(2337,50)", true},
        {"POST", "/api/values", "(2353,8000)", "text/plain", "(2353,50)(8000,0)", true},
        {"GET", "/api/scheme", "", "application/json", "{\"scheme\":0,\"schemes\":4}\n", true},
        {"GET", "/api/mode", "", "application/json", "{\"mode\":1}\n", true},
        {"GET", "/api/sim/fps", "", "application/json", "{\"fps\":25}\n", true},
        {"GET", "/api/sim/daynight", "", "application/json", "{\"night\":false}\n", true},
        // The reference device has one channel.
        {"GET", "/api/channels", "", "application/json", "{\"channels\":[{\"channel\":\"1\",\"picture\":\"visible\"}]}\n",
         true},
    };
    for (const RouteRow& row : rows) {
        const Answer answer = request(m_nPort, row.method, row.path, row.body);
        SCOPED_TRACE(std::string(row.method) + " " + row.path);
        EXPECT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(header(answer, "Content-Type").rfind(row.contentType, 0), 0u) << header(answer, "Content-Type");
        EXPECT_EQ(header(answer, "Cache-Control"), "no-store");
        if (row.whole) {
            EXPECT_EQ(answer.body, row.answer);
        } else {
            EXPECT_NE(answer.body.find(row.answer), std::string::npos) << answer.body.substr(0, 200);
        }
    }
}

TEST_F(Serve, ForcedSetSkipsTheDocumentsRangeButNotTheParser)
{
    const size_t since = callLog(m_nPort, 0).next;
    const Answer forced = request(m_nPort, "POST", "/api/set?force=1", "(34,999)");
    EXPECT_EQ(forced.status, 200) << forced.body;
    EXPECT_EQ(setsOf(callLog(m_nPort, since), kBrightness), std::vector<int32_t>{999});
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,999)");
    EXPECT_EQ(request(m_nPort, "POST", "/api/set?force=1", "(99999,1)").status, 400) << "unknown keys stay bad input";
    EXPECT_EQ(request(m_nPort, "POST", "/api/set?force=0", "(34,999)").status, 400);
}

TEST_F(Serve, SetReachesTheLayerAtOnceAndFlushWritesTheSchemeFile)
{
    const size_t since = callLog(m_nPort, 0).next;
    const Answer set = request(m_nPort, "POST", "/api/set", "(34,61)(2337,40)");
    EXPECT_EQ(set.status, 200) << set.body;
    EXPECT_EQ(set.body, "ok\n");

    const CallLog log = callLog(m_nPort, since);
    EXPECT_EQ(setsOf(log, kBrightness), std::vector<int32_t>{61});
    EXPECT_EQ(setsOf(log, kSaturation), std::vector<int32_t>{40});
    for (const LoggedCall& call : log.calls)
        EXPECT_EQ(call.channel, 0) << "channel 1's controller drives processor channel 0";
    EXPECT_EQ(valuesOf(m_nPort, "(34,2337)"), "(34,61)(2337,40)");
    EXPECT_EQ(storedValue(m_root, kBrightness), kFactoryValue) << "kept in memory until the flush";

    EXPECT_EQ(request(m_nPort, "POST", "/api/flush").status, 200);
    EXPECT_EQ(storedValue(m_root, kBrightness), 61);
}

TEST_F(Serve, SchemeSwitchShowsThatSchemesValues)
{
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,61)").status, 200);
    const Answer switched = request(m_nPort, "POST", "/api/scheme", "1");
    EXPECT_EQ(switched.status, 200) << switched.body;
    EXPECT_EQ(switched.body, "{\"scheme\":1,\"schemes\":4}\n");
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,50)");
    EXPECT_EQ(request(m_nPort, "POST", "/api/scheme", "0").status, 200);
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");
}

TEST_F(Serve, ResetsGoBackToTheSavedAndToTheFactoryValues)
{
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,61)").status, 200);
    ASSERT_EQ(request(m_nPort, "POST", "/api/flush").status, 200);
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,70)").status, 200);

    EXPECT_EQ(request(m_nPort, "POST", "/api/reset-last").status, 200);
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");

    EXPECT_EQ(request(m_nPort, "POST", "/api/factory-reset").status, 200);
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,50)");
    EXPECT_EQ(storedValue(m_root, kBrightness), kFactoryValue);
}

TEST_F(Serve, ComparedSchemesMarkOnlyTheSettingsTheyHoldDifferently)
{
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,61)").status, 200);
    const Answer factory = request(m_nPort, "GET", "/api/schemes/compare?a=0&b=factory");
    EXPECT_EQ(factory.status, 200) << factory.body;
    EXPECT_NE(factory.body.find("\"differ\":1,"), std::string::npos) << factory.body;
    EXPECT_NE(factory.body.find("{\"id\":34,\"name\":\"brightness\",\"label\":\"Brightness\",\"a\":61,\"b\":50,\"differs\":true}"),
              std::string::npos)
        << factory.body;
    EXPECT_NE(factory.body.find("\"b\":{\"scheme\":4,\"label\":\"factory\"}"), std::string::npos) << factory.body;
    const Answer same = request(m_nPort, "GET", "/api/schemes/compare?a=1&b=4");
    EXPECT_NE(same.body.find("\"differ\":0,"), std::string::npos) << same.body;
    for (const char* query : {"a=5&b=0", "a=0&b=-1", "a=0", "a=x&b=0", "a=0&b=factory1"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(request(m_nPort, "GET", std::string("/api/schemes/compare?") + query).status, 400);
    }
}

TEST_F(Serve, MeasureAnswersTheChartsFiguresOncePerChangeAndRefusesWhatMeasureRefuses)
{
    const Answer first = request(m_nPort, "GET", "/api/measure");
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(header(first, "Content-Type"), "application/json");
    const nlohmann::json plain = nlohmann::json::parse(first.body);
    for (const char* member : {"channel", "version", "colour", "noise", "tone", "sharpness", "change", "before",
                               "worst", "tone_levels", "layout"})
        EXPECT_TRUE(plain.contains(member)) << member;
    EXPECT_EQ(plain["layout"]["patches"].size(), plain["colour"]["patches"].size());
    // Asked again with nothing changed: the same figures of the same version.
    EXPECT_EQ(request(m_nPort, "GET", "/api/measure?channel=1").body, first.body);

    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(2337,0)").status, 200);
    const nlohmann::json grey = nlohmann::json::parse(request(m_nPort, "GET", "/api/measure").body);
    EXPECT_GT(grey["version"].get<uint64_t>(), plain["version"].get<uint64_t>());
    EXPECT_GT(grey["colour"]["mean"].get<double>(), plain["colour"]["mean"].get<double>());
    EXPECT_EQ(grey["before"]["colour"], plain["colour"]);
    EXPECT_GT(grey["change"]["colour"]["mean"].get<double>(), 0.0);

    const Answer thermal = request(m_nPort, "GET", "/api/measure?channel=2");
    EXPECT_EQ(thermal.status, 409);
    EXPECT_EQ(thermal.body, "not measured: the thermal scene holds no chart\n");
    EXPECT_EQ(request(m_nPort, "GET", "/api/measure?channel=3").status, 400);
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(2384,1)").status, 200);
    const Answer mirrored = request(m_nPort, "GET", "/api/measure");
    EXPECT_EQ(mirrored.status, 409);
    EXPECT_EQ(mirrored.body, "not measured: the chart is out of place (mirror)\n");
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(2384,0)").status, 200);
    EXPECT_EQ(request(m_nPort, "GET", "/api/measure").status, 200);
}

// The served style document with brightness's label taken out.
class ServeUnlabelled : public Serve {
protected:
    void SetUp() override
    {
        const std::string style = "/hd1/moduleConfig/sensorConfig/style/Style.xml";
        std::string text = m_root.read(style);
        const std::string label = " label=\"Brightness\"";
        const size_t at = text.find("<setting id=\"34\"");
        ASSERT_NE(at, std::string::npos);
        const size_t found = text.find(label, at);
        ASSERT_LT(found, text.find('>', at));
        m_root.write(style, text.erase(found, label.size()));
        Serve::SetUp();
    }
};

TEST_F(ServeUnlabelled, ComparedSchemesNameASettingWithoutALabelByItsKeyName)
{
    const Answer compared = request(m_nPort, "GET", "/api/schemes/compare?a=0&b=factory");
    ASSERT_EQ(compared.status, 200) << compared.body;
    EXPECT_NE(compared.body.find("{\"id\":34,\"name\":\"brightness\",\"label\":\"brightness\","), std::string::npos)
        << compared.body;
    EXPECT_NE(compared.body.find("\"name\":\"saturation\",\"label\":\"Saturation\","), std::string::npos) << compared.body;
}

// The downloaded file with scheme 1's brightness line replaced by line.
std::string withSchemeOneBrightness(const std::string& tuning, const std::string& line)
{
    const size_t scheme = tuning.find("[scheme 1]");
    const size_t start = tuning.find("brightness = ", scheme);
    if (scheme == std::string::npos || start == std::string::npos)
        return "";
    return tuning.substr(0, start) + line + tuning.substr(tuning.find('\n', start));
}

size_t lineOf(const std::string& text, size_t offset)
{
    return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<long>(offset), '\n')) + 1;
}

TEST_F(Serve, AnUploadedTuningFileIsCheckedWholeThenAppliedAndSavedAsImportDoes)
{
    const Answer downloaded = request(m_nPort, "GET", "/api/tuning");
    ASSERT_EQ(downloaded.status, 200);
    ASSERT_EQ(downloaded.body.rfind("# tarvix-host tuning file, format 2\n", 0), 0u) << downloaded.body;
    const std::string tuning = downloaded.body;
    const size_t brightnessLine = lineOf(tuning, tuning.find("brightness = ", tuning.find("[scheme 1]")));
    const std::string cut = tuning.substr(0, tuning.find("# end of the tuning file"));
    const struct {
        std::string text;
        std::string said;
    } refused[] = {
        {withSchemeOneBrightness(tuning, "brightness = 999  # 34"),
         "line " + std::to_string(brightnessLine) + ": brightness (34) takes 0..100, not 999"},
        {withSchemeOneBrightness(tuning, "no_such_setting = 1"), "line " + std::to_string(brightnessLine) + ": "},
        {withSchemeOneBrightness(tuning, "brightness = 70\n[scheme 9]"), "line " + std::to_string(brightnessLine + 1)},
        {cut, "it was cut short"},
    };
    for (const auto& bad : refused) {
        SCOPED_TRACE(bad.said);
        const Answer answer = request(m_nPort, "POST", "/api/tuning", bad.text);
        EXPECT_EQ(answer.status, 400) << answer.body;
        EXPECT_NE(answer.body.find(bad.said), std::string::npos) << answer.body;
        EXPECT_EQ(request(m_nPort, "GET", "/api/tuning").body, tuning) << "nothing saved";
        EXPECT_NE(request(m_nPort, "GET", "/api/schemes/compare?a=1&b=factory").body.find("\"differ\":0,"),
                  std::string::npos)
            << "nothing applied";
    }
    const Answer applied = request(m_nPort, "POST", "/api/tuning", withSchemeOneBrightness(tuning, "brightness = 70"));
    EXPECT_EQ(applied.status, 200) << applied.body;
    EXPECT_EQ(applied.body, "import: 4 schemes applied and saved\n");
    EXPECT_EQ(request(m_nPort, "GET", "/api/tuning").body, withSchemeOneBrightness(tuning, "brightness = 70  # 34"));
    EXPECT_EQ(request(m_nPort, "GET", "/api/scheme").body, "{\"scheme\":0,\"schemes\":4}\n") << "the scheme as before";
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,50)");
}

TEST_F(Serve, ModeAndFrameRateChangeWhatTheDocumentOffers)
{
    EXPECT_EQ(request(m_nPort, "POST", "/api/mode", "0").body, "{\"mode\":0}\n");
    EXPECT_EQ(request(m_nPort, "GET", "/api/mode").body, "{\"mode\":0}\n");

    // At 25 frames per second every shutter of the document is offered; at 60 the shortest go,
    // and a set is checked against the document as it is after the change.
    const std::string shortestAt25 = "(" + std::to_string(kMaxShutter) + ",17)";
    EXPECT_EQ(itemsOf(request(m_nPort, "GET", "/api/style").body, kMaxShutter), 18u);
    EXPECT_EQ(request(m_nPort, "POST", "/api/set", shortestAt25).status, 200);
    EXPECT_EQ(request(m_nPort, "POST", "/api/set", "(" + std::to_string(kMaxShutter) + ",4)").status, 200);
    EXPECT_EQ(request(m_nPort, "POST", "/api/sim/fps", "60").body, "{\"fps\":60}\n");
    EXPECT_EQ(itemsOf(request(m_nPort, "GET", "/api/style").body, kMaxShutter), 15u);
    const Answer refused = request(m_nPort, "POST", "/api/set", shortestAt25);
    EXPECT_EQ(refused.status, 400);
    EXPECT_NE(refused.body.find("max_shutter"), std::string::npos) << refused.body;
}

std::string repeated(const std::string& text, size_t times)
{
    std::string all;
    for (size_t i = 0; i < times; ++i)
        all += text;
    return all;
}

struct RefusedRow {
    const char* method;
    const char* path;
    std::string body;
    const char* headers;
    int status;
    const char* message;
};

TEST_F(Serve, BadRequestsAreRefusedWithAMessageAndLeaveTheControllerUntouched)
{
    const char* foreign = "Origin: http://elsewhere.example\r\n";
    const RefusedRow rows[] = {
        {"POST", "/api/set", "", "", 400, "no pair text"},
        {"POST", "/api/set", "(34,60", "", 400, "expected \")\" at character 7"},
        {"POST", "/api/set", "(34,60)x", "", 400, "expected \"(\" at character 8"},
        {"POST", "/api/set", "(34,60)(2337,41", "", 400, "expected \")\""},
        {"POST", "/api/set", " (34,60)", "", 400, "expected \"(\" at character 1"},
        {"POST", "/api/set", "(34, 60)", "", 400, "expected a 32-bit value"},
        {"POST", "/api/set", "(+34,60)", "", 400, "expected a key"},
        {"POST", "/api/set", "(34,2147483648)", "", 400, "expected a 32-bit value"},
        {"POST", "/api/set", "(34,-2147483649)", "", 400, "expected a 32-bit value"},
        {"POST", "/api/set", "(34,99999999999999999999)", "", 400, "expected a 32-bit value"},
        {"POST", "/api/set", "(99999,1)", "", 400, "no key 99999"},
        {"POST", "/api/set", "(34,60)(34,999)", "", 400, "brightness (34) takes 0..100, not 999"},
        {"POST", "/api/set", "(768,99)", "", 400, "wb_mode (768) takes 0 Auto, 1 Indoor"},
        {"POST", "/api/set", repeated("(34,60)", kMaxItems + 1), "", 400, "more than 512 pairs"},
        {"POST", "/api/set", "(34,60)\n", "", 400, "expected \"(\""},
        {"POST", "/api/values", "34", "", 400, "not an id list"},
        {"POST", "/api/values", "(34", "", 400, "not an id list"},
        {"POST", "/api/values", "()", "", 400, "not an id list"},
        {"POST", "/api/values", "(34,x)", "", 400, "not a key number: \"x\""},
        {"POST", "/api/values", "(99999)", "", 400, "no key 99999"},
        {"POST", "/api/values", "(34" + repeated(",34", kMaxItems) + ")", "", 400, "more than 512 ids"},
        {"GET", "/api/values", "", "", 400, "needs ?ids="},
        {"GET", "/api/values?ids=34", "", "", 400, "not an id list"},
        {"POST", "/api/scheme", "5", "", 400, "from 0 to 4"},
        {"POST", "/api/scheme", "-1", "", 400, "from 0 to 4"},
        {"POST", "/api/scheme", "one", "", 400, "not \"one\""},
        {"POST", "/api/scheme", "", "", 400, "the scheme is a number"},
        {"POST", "/api/mode", "2", "", 400, "the mode is 0"},
        {"POST", "/api/sim/fps", "0", "", 400, "from 1 to 240"},
        {"POST", "/api/sim/fps", "241", "", 400, "from 1 to 240"},
        {"POST", "/api/sim/daynight", "", "", 400, "the scene is day or night, not \"\""},
        {"POST", "/api/sim/daynight", "Night", "", 400, "not \"Night\""},
        {"POST", "/api/sim/daynight", "night\n", "", 400, "the scene is day or night"},
        {"POST", "/api/sim/daynight", "1", "", 400, "not \"1\""},
        {"GET", "/api/sim/calls?since=-1", "", "", 400, "since is a call index"},
        {"GET", "/api/sim/calls?since=abc", "", "", 400, "not \"abc\""},
        {"GET", "/api/sim/calls?since=999999999", "", "", 400, "since is a call index"},
        {"GET", "/nope", "", "", 404, "no such page or route: /nope"},
        {"GET", "/apis", "", "", 404, "no such page or route"},
        {"GET", "/web/app.js", "", "", 404, "no such page or route"},
        {"GET", "/api/set", "", "", 405, "GET is not allowed on /api/set; it takes POST"},
        {"POST", "/api/style", "", "", 405, "it takes GET"},
        {"DELETE", "/api/flush", "", "", 405, "it takes POST"},
        {"PUT", "/api/scheme", "1", "", 405, "it takes GET, POST"},
        {"POST", "/", "", "", 405, "it takes GET"},
        {"POST", "/api/set", "(34,60)", foreign, 403, "another site"},
        {"POST", "/api/factory-reset", "", foreign, 403, "another site"},
        {"POST", "/api/set", "(34,60)" + std::string(kBodyLimit, ' '), "", 413, "larger than 65536 bytes"},
    };
    const std::map<std::string, std::string> filesBefore = schemeFiles(m_root);
    const size_t since = callLog(m_nPort, 0).next;
    for (const RefusedRow& row : rows) {
        const Answer answer = request(m_nPort, row.method, row.path, row.body, row.headers);
        SCOPED_TRACE(std::string(row.method) + " " + row.path + " \"" + row.body.substr(0, 40) + "\"");
        EXPECT_EQ(answer.status, row.status) << answer.body;
        EXPECT_NE(answer.body.find(row.message), std::string::npos) << answer.body;
        EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << "one line: " << answer.body;
        if (row.status == 405) {
            EXPECT_FALSE(header(answer, "Allow").empty());
        }
    }
    for (const LoggedCall& call : callLog(m_nPort, since).calls)
        EXPECT_NE(call.opt, kSetOption) << "a refused request set command " << call.cmd << " to " << call.value;
    EXPECT_EQ(valuesOf(m_nPort, "(34,2337)"), "(34,50)(2337,50)");
    EXPECT_EQ(request(m_nPort, "GET", "/api/scheme").body, "{\"scheme\":0,\"schemes\":4}\n");
    EXPECT_EQ(request(m_nPort, "GET", "/api/sim/fps").body, "{\"fps\":25}\n");
    EXPECT_EQ(request(m_nPort, "GET", "/api/sim/daynight").body, "{\"night\":false}\n");
    EXPECT_EQ(schemeFiles(m_root), filesBefore);
}

TEST_F(Serve, TheOwnPagesChangesAreTaken)
{
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(m_nPort) + "\r\n";
    const Answer answer = request(m_nPort, "POST", "/api/set", "(34,61)", own);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");
}

struct HostRow {
    std::string host;
    bool answered;
};

// A page served under another name (DNS rebinding) reaches nothing, even with its own Origin.
TEST_F(Serve, OnlyTheServersOwnHostNamesReachTheRoutes)
{
    const std::string port = std::to_string(m_nPort);
    const HostRow rows[] = {
        {"127.0.0.1:" + port, true},
        {"127.0.0.1", true},
        {"127.9.8.7:" + port, true},
        {"localhost:" + port, true},
        {"LocalHost", true},
        {"[::1]:" + port, true},
        {"cam.attacker.example:" + port, false},
        {"127.0.0.1.attacker.example:" + port, false},
        {"localhost.attacker.example", false},
        {"192.168.1.20:" + port, false},
        {"127.0.0.1:" + port + "x", false},
        {"[::1", false},
        {"", false},
    };
    // The accepted rows set and save a value; the refused ones would change it, save, reset.
    for (const HostRow& row : rows) {
        SCOPED_TRACE("Host: " + row.host);
        const std::vector<std::pair<const char*, std::string>> asks =
            row.answered ? std::vector<std::pair<const char*, std::string>>{{"/api/set", "(34,61)"}, {"/api/flush", ""}}
                         : std::vector<std::pair<const char*, std::string>>{
                               {"/api/set", "(34,52)"}, {"/api/flush", ""}, {"/api/factory-reset", ""}};
        for (const auto& [path, body] : asks) {
            Connection connection(kLoopback, m_nPort);
            const std::string origin = "Origin: http://" + row.host + "\r\nContent-Length: " +
                                       std::to_string(body.size()) + "\r\nConnection: close\r\n";
            connection.send(headOf("POST", path, row.host, origin) + body);
            const Answer answer = parseAnswer(connection.receiveAll());
            if (row.answered) {
                EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
                continue;
            }
            EXPECT_EQ(answer.status, 421) << path << ": " << answer.body;
            EXPECT_NE(answer.body.find("does not answer for the host"), std::string::npos) << answer.body;
            EXPECT_EQ(answer.body.find('\n'), answer.body.size() - 1) << "one line: " << answer.body;
        }
    }
    Connection reading(kLoopback, m_nPort);
    reading.send(headOf("GET", "/api/values?ids=(34)", "cam.attacker.example", "Connection: close\r\n"));
    EXPECT_EQ(parseAnswer(reading.receiveAll()).status, 421) << "nothing is read either";
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");
    EXPECT_EQ(storedValue(m_root, kBrightness), 61);
}

TEST(ServeProgram, AllowedHostNamesAreAnswered)
{
    DeviceRoot root;
    HostProcess server(root, {"serve", "--port", "0", "--allow-host", "camera.lan", "--allow-host", "cam-2"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();
    for (const char* host : {"camera.lan", "CAMERA.LAN:80", "cam-2", "other.lan"}) {
        Connection connection(kLoopback, port);
        connection.send(headOf("GET", "/api/mode", host, "Connection: close\r\n"));
        EXPECT_EQ(parseAnswer(connection.receiveAll()).status, std::string(host) == "other.lan" ? 421 : 200) << host;
    }
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();
}

// A chunk of a chunked body: its size in hexadecimal, the bytes.
std::string chunkOf(const std::string& bytes)
{
    std::ostringstream size;
    size << std::hex << bytes.size();
    return size.str() + "\r\n" + bytes + "\r\n";
}

TEST_F(Serve, AChunkedBodyIsReadAgainstTheCapAndRefusedTheMomentItPassesIt)
{
    const std::string host = localHost(m_nPort);
    Connection small(kLoopback, m_nPort);
    small.send(headOf("POST", "/api/set", host, "Transfer-Encoding: chunked\r\n") + chunkOf("(34,") + chunkOf("61)") +
               "0\r\n\r\n");
    EXPECT_EQ(parseAnswer(small.receiveAnswer()).body, "ok\n");
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");

    // One chunk past the cap, and then the client waits: the refusal comes without the rest.
    constexpr size_t kChunk = 4096;
    Connection large(kLoopback, m_nPort);
    large.send(headOf("POST", "/api/set", host, "Transfer-Encoding: chunked\r\n"));
    for (size_t sent = 0; sent <= kBodyLimit; sent += kChunk)
        large.send(chunkOf(std::string(kChunk, ' ')));
    const Answer refused = parseAnswer(large.receiveAll());
    EXPECT_EQ(refused.status, 413);
    EXPECT_EQ(refused.body, "request body larger than 65536 bytes\n");
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");
}

TEST_F(Serve, APostWithoutLengthHasAnEmptyBodyAndIsAnsweredAtOnce)
{
    const std::string host = localHost(m_nPort);
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,61)").status, 200);
    // Neither Content-Length nor chunked: the bytes after the head are the next request.
    Connection connection(kLoopback, m_nPort);
    connection.send(headOf("POST", "/api/flush", host));
    const Answer flushed = parseAnswer(connection.receiveAnswer());
    EXPECT_EQ(flushed.status, 200) << flushed.body;
    EXPECT_EQ(storedValue(m_root, kBrightness), 61);
    connection.send(headOf("POST", "/api/set", host) + "(34,62)");
    const Answer empty = parseAnswer(connection.receiveAnswer());
    EXPECT_EQ(empty.status, 400);
    EXPECT_NE(empty.body.find("no pair text"), std::string::npos) << empty.body;
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");
}

TEST_F(Serve, PipelinedRequestsAreAnsweredInOrder)
{
    const std::string host = localHost(m_nPort);
    Connection connection(kLoopback, m_nPort);
    connection.send(headOf("POST", "/api/set", host, "Content-Length: 7\r\n") + "(34,61)" +
                    headOf("GET", "/api/values?ids=(34)", host) + headOf("POST", "/api/mode", host, "Content-Length: 1\r\n") +
                    "0" + headOf("GET", "/api/mode", host, "Connection: close\r\n"));
    const std::vector<std::string> expected = {"ok\n", "(34,61)", "{\"mode\":0}\n", "{\"mode\":0}\n"};
    for (const std::string& body : expected)
        EXPECT_EQ(parseAnswer(connection.receiveAnswer()).body, body);
    EXPECT_TRUE(connection.closedByServer());
}

// Sockets that send a request's first bytes and then nothing, or a byte now and then.
TEST_F(Serve, SlowClientsDoNotHoldUpOthersAndAreCutAtTheirDeadline)
{
    constexpr size_t kSlowClients = 200;
    std::vector<std::unique_ptr<Connection>> slow;
    for (size_t i = 0; i < kSlowClients; ++i) {
        slow.push_back(std::make_unique<Connection>(kLoopback, m_nPort));
        ASSERT_TRUE(slow.back()->connected()) << i;
        slow.back()->send("GET /api/sty");
    }
    Connection ordinary(kLoopback, m_nPort);
    for (int round = 0; round < 10; ++round) {
        ordinary.send(headOf("GET", "/api/values?ids=(34)", localHost(m_nPort)));
        EXPECT_EQ(parseAnswer(ordinary.receiveAnswer()).body, "(34,50)") << round;
    }
    // A byte every half second keeps an idle timeout away, not the deadline of the head.
    Connection dripping(kLoopback, m_nPort);
    std::atomic<bool> closed{false};
    std::thread drip([&] {
        for (const char byte : std::string("GET /api/style HTTP/1.1\r\nX-Slow: ") + std::string(1000, 'x')) {
            if (closed)
                return;
            dripping.send(std::string(1, byte));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    });
    EXPECT_TRUE(dripping.closedByServer()) << "still open after the guard";
    closed = true;
    drip.join();
    for (const auto& connection : slow)
        EXPECT_TRUE(connection->closedByServer());
}

// More connections at once than the server holds: each is answered or closed, none left hanging.
TEST_F(Serve, ABurstOfConnectionsIsAllAnsweredOrRefused)
{
    constexpr size_t kBurst = 2000;
    std::vector<std::unique_ptr<Connection>> burst;
    for (size_t i = 0; i < kBurst; ++i)
        burst.push_back(std::make_unique<Connection>(kLoopback, m_nPort));
    for (const auto& connection : burst)
        connection->send(headOf("GET", "/api/mode", localHost(m_nPort), "Connection: close\r\n"));
    size_t answered = 0;
    size_t refused = 0;
    for (const auto& connection : burst) {
        const std::string bytes = connection->receiveAll();
        if (parseAnswer(bytes).body == "{\"mode\":1}\n")
            ++answered;
        else if (bytes.empty())
            ++refused;
    }
    EXPECT_EQ(answered + refused, kBurst) << answered << " answered, " << refused << " refused";
    EXPECT_GT(answered, 0u);
    EXPECT_EQ(request(m_nPort, "GET", "/api/mode").status, 200);
}

struct ChangeEvent {
    long long seq;
    int scheme;
    int mode;
    bool night;
    std::string cause;
    // The versions of channel 1's frame and, on a device that has it, channel 2's (else -1).
    long long frame1;
    long long frame2;
};

// The next "change" event of a stream; seq -1 when the stream ended first, or sent only
// keep-alive comments for a long while (two come 30 s apart).
ChangeEvent nextChange(Connection& stream)
{
    static const std::regex change(
        R"re(event: change\ndata: \{"seq":(\d+),"scheme":(-?\d+),"mode":(-?\d+),"night":(true|false),"cause":"(\w*)",)re"
        R"re("frames":\{"1":(\d+)(?:,"2":(\d+))?\}\}\n\n)re");
    constexpr int kMaxOtherEvents = 2;
    for (int other = 0; other <= kMaxOtherEvents; ++other) {
        const std::string event = stream.receiveThrough("\n\n");
        std::smatch match;
        if (std::regex_search(event, match, change))
            return {std::stoll(match[1].str()), std::stoi(match[2].str()), std::stoi(match[3].str()),
                    match[4].str() == "true", match[5].str(), std::stoll(match[6].str()),
                    match[7].matched ? std::stoll(match[7].str()) : -1};
        if (event.find("\n\n") == std::string::npos)
            break;
    }
    return {-1, -1, -1, false, "", -1, -1};
}

// A change can be told more than once on its way (the ticker's look before it, the values a
// reset sends before its end state): the first event, within a change's tellings, that shows
// what the caller waits for; else the last one read (seq -1 when the stream ended). Far more
// events than a change brings is a hang.
constexpr int kChangeTellings = 50;

template <class Shows>
ChangeEvent changeShowing(Connection& stream, Shows shows, int maxEvents = kChangeTellings)
{
    ChangeEvent event = nextChange(stream);
    for (int told = 1; told < maxEvents && event.seq > 0 && !shows(event); ++told)
        event = nextChange(stream);
    return event;
}

// The first change whose channel 1 frame is not the given version.
ChangeEvent frameChangeFrom(Connection& stream, long long frame1)
{
    return changeShowing(stream, [frame1](const ChangeEvent& event) { return event.frame1 != frame1; });
}

// Asks for the event stream on a new connection; the answer's head.
std::string openEvents(Connection& stream, int port)
{
    stream.send(headOf("GET", "/api/events", localHost(port)));
    return stream.receiveThrough("\r\n\r\n");
}

TEST_F(Serve, TheEventStreamTellsEveryChange)
{
    Connection stream(kLoopback, m_nPort);
    const std::string head = openEvents(stream, m_nPort);
    EXPECT_EQ(parseAnswer(head).status, 200) << head;
    EXPECT_NE(head.find("Content-Type: text/event-stream"), std::string::npos) << head;
    ChangeEvent last = nextChange(stream);
    EXPECT_EQ(last.scheme, 0);
    EXPECT_EQ(last.mode, 1);

    const struct {
        const char* path;
        const char* body;
        int scheme;
        int mode;
    } changes[] = {
        {"/api/set", "(34,61)", 0, 1}, {"/api/flush", "", 0, 1},         {"/api/scheme", "2", 2, 1},
        {"/api/mode", "0", 2, 0},      {"/api/reset-last", "", 2, 0},    {"/api/sim/fps", "30", 2, 0},
        {"/api/factory-reset", "", 0, 1},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.path);
        ASSERT_EQ(request(m_nPort, "POST", change.path, change.body).status, 200);
        const ChangeEvent event = changeShowing(stream, [&change](const ChangeEvent& told) {
            return told.scheme == change.scheme && told.mode == change.mode;
        });
        EXPECT_GT(event.seq, last.seq);
        EXPECT_EQ(event.scheme, change.scheme);
        EXPECT_EQ(event.mode, change.mode);
        if (std::string(change.path) == "/api/scheme" || std::string(change.path) == "/api/mode") {
            EXPECT_EQ(event.cause, "hand");
        }
        last = event;
    }
}

// A page fetches the preview again only when its channel's frame version moves on: a set moves
// it (and the frame then differs), a save that leaves every value as it was does not, the
// scene's turn to night and an attached command line's set do.
TEST_F(Serve, TheFrameVersionMovesOnWithTheValuesOnly)
{
    Connection stream(kLoopback, m_nPort);
    ASSERT_EQ(parseAnswer(openEvents(stream, m_nPort)).status, 200);
    const ChangeEvent first = nextChange(stream);
    ASSERT_GE(first.frame1, 0);
    EXPECT_EQ(first.frame2, -1) << "the reference device has one channel";
    const Answer before = request(m_nPort, "GET", "/api/preview.png?channel=1");
    ASSERT_EQ(before.status, 200);

    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,63)").status, 200);
    const ChangeEvent set = frameChangeFrom(stream, first.frame1);
    EXPECT_GT(set.frame1, first.frame1);
    const Answer after = request(m_nPort, "GET", "/api/preview.png?channel=1");
    ASSERT_EQ(after.status, 200);
    EXPECT_NE(after.body, before.body);

    // The set's pushes may still be on their way: the save's own event is the one told after it.
    ASSERT_EQ(request(m_nPort, "POST", "/api/flush").status, 200);
    ChangeEvent saved = nextChange(stream);
    EXPECT_GT(saved.seq, set.seq);
    EXPECT_EQ(saved.frame1, set.frame1);
    EXPECT_EQ(request(m_nPort, "GET", "/api/preview.png?channel=2").status, 400);

    // A dark scene turns the camera to night: a change no set made moves the frame as well.
    ASSERT_EQ(request(m_nPort, "POST", "/api/sim/light", "2").status, 200);
    const ChangeEvent dark = frameChangeFrom(stream, saved.frame1);
    EXPECT_TRUE(dark.night);
    EXPECT_GT(dark.frame1, saved.frame1);
    const Answer night = request(m_nPort, "GET", "/api/preview.png?channel=1");
    EXPECT_NE(night.body, after.body);

    // A command line attached to the served camera is one more client the page hears of.
    HostProcess attached(m_root, {"set", "brightness", "22"});
    ASSERT_EQ(attached.finish(), 0) << attached.output();
    const ChangeEvent cli = frameChangeFrom(stream, dark.frame1);
    EXPECT_GT(cli.frame1, dark.frame1);
    EXPECT_NE(request(m_nPort, "GET", "/api/preview.png?channel=1").body, night.body);
}

// A two-channel device offers both channels; a set on the served channel moves its frame only.
TEST(ServeTwoChannels, OffersBothChannelsAndTellsEachOnesFrame)
{
    DeviceRoot root;
    HostProcess server(root, {"--device-type", "14", "serve", "--port", "0"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();
    const Answer channels = request(port, "GET", "/api/channels");
    EXPECT_EQ(channels.body,
              "{\"channels\":[{\"channel\":\"1\",\"picture\":\"visible\"},{\"channel\":\"2\",\"picture\":\"thermal\"}]}\n");
    const Answer thermal = request(port, "GET", "/api/preview.png?channel=2");
    EXPECT_EQ(thermal.status, 200);
    EXPECT_NE(thermal.body, request(port, "GET", "/api/preview.png?channel=1").body);

    Connection stream(kLoopback, port);
    ASSERT_EQ(parseAnswer(openEvents(stream, port)).status, 200);
    const ChangeEvent first = nextChange(stream);
    ASSERT_GE(first.frame2, 0);
    ASSERT_EQ(request(port, "POST", "/api/set", "(34,63)").status, 200);
    const ChangeEvent set = frameChangeFrom(stream, first.frame1);
    EXPECT_GT(set.frame1, first.frame1);
    EXPECT_EQ(set.frame2, first.frame2);
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();
}

// The worker's scheme switch after a day/night change is no change of the server's own: only the
// server's looks at the controller find it. The scene's own event comes at once, the switch after
// the worker's next look at the sensor.
TEST_F(Serve, TheEventStreamTellsTheWorkersSchemeSwitch)
{
    Connection stream(kLoopback, m_nPort);
    ASSERT_EQ(parseAnswer(openEvents(stream, m_nPort)).status, 200);
    ASSERT_EQ(nextChange(stream).scheme, 0);
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(8000,2)").status, 200) << "scheme mode: by day and night";
    const struct {
        const char* scene;
        const char* shown;
        int scheme;
    } scenes[] = {{"night", "{\"night\":true}\n", 1}, {"day", "{\"night\":false}\n", 0}};
    for (const auto& scene : scenes) {
        SCOPED_TRACE(scene.scene);
        const Answer answer = request(m_nPort, "POST", "/api/sim/daynight", scene.scene);
        ASSERT_EQ(answer.status, 200) << answer.body;
        EXPECT_EQ(answer.body, scene.shown);
        const ChangeEvent event =
            changeShowing(stream, [&scene](const ChangeEvent& told) { return told.scheme == scene.scheme; });
        ASSERT_EQ(event.scheme, scene.scheme) << "the stream never told the worker's switch";
        EXPECT_EQ(event.cause, "daynight") << "the worker switches by the day/night rule";
        EXPECT_EQ(event.night, std::string(scene.scene) == "night");
        EXPECT_EQ(request(m_nPort, "GET", "/api/scheme").body,
                  "{\"scheme\":" + std::to_string(scene.scheme) + ",\"schemes\":4}\n");
        EXPECT_EQ(request(m_nPort, "GET", "/api/sim/daynight").body, scene.shown);
    }
}

TEST_F(Serve, RefusedAndWrongEventStreams)
{
    EXPECT_EQ(request(m_nPort, "POST", "/api/events").status, 405);
    // The cap of open streams: the one past it is refused, the others stay.
    std::vector<std::unique_ptr<Connection>> streams;
    Answer refused;
    while (refused.status == 0 && streams.size() < 100) {
        streams.push_back(std::make_unique<Connection>(kLoopback, m_nPort));
        streams.back()->send(headOf("GET", "/api/events", localHost(m_nPort), "Connection: close\r\n"));
        const Answer answer = parseAnswer(streams.back()->receiveThrough("\r\n\r\n"));
        if (answer.status != 200)
            refused = parseAnswer(answer.headers + "\r\n\r\n" + streams.back()->receiveAll());
    }
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.body, "too many event streams are open\n");
    EXPECT_GT(nextChange(*streams.front()).seq, 0) << "the first stream still tells";
}

// A page of another origin opening and dropping streams takes no slot from the real page: a
// stream whose client has gone holds none, though the library only finds the closed socket at
// its next write.
TEST_F(Serve, AClosedEventStreamFreesItsSlotAtOnce)
{
    constexpr int kMoreThanTheCap = 40; // the cap is 32
    for (int opened = 0; opened < kMoreThanTheCap; ++opened) {
        Connection stream(kLoopback, m_nPort);
        ASSERT_EQ(parseAnswer(openEvents(stream, m_nPort)).status, 200) << "stream " << opened;
        ASSERT_GT(nextChange(stream).seq, 0) << "stream " << opened;
    }
    Connection page(kLoopback, m_nPort);
    ASSERT_EQ(parseAnswer(openEvents(page, m_nPort)).status, 200);
    const ChangeEvent first = nextChange(page);
    ASSERT_GT(first.seq, 0);
    ASSERT_EQ(request(m_nPort, "POST", "/api/set", "(34,62)").status, 200);
    EXPECT_GT(nextChange(page).seq, first.seq) << "the page's stream tells";
}

// "METHOD path" of each row of the routes table in docs/http-api.md.
std::set<std::string> documentedRoutes()
{
    std::ifstream document(fs::path(TARVIX_DEVICE_TREE).parent_path() / "docs" / "http-api.md");
    const std::regex row(R"(^\| (GET|POST) \| `([^`]+)` \|)");
    std::set<std::string> routes;
    std::smatch match;
    for (std::string line; std::getline(document, line);) {
        if (std::regex_search(line, match, row))
            routes.insert(match[1].str() + " " + match[2].str());
    }
    return routes;
}

TEST_F(Serve, TheRouteListIsTheDocumentsAndEveryRouteInItAnswers)
{
    const Answer list = request(m_nPort, "GET", "/api");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(header(list, "Content-Type"), "application/json");
    std::set<std::string> listed;
    const std::regex route(R"re(\{"method":"(GET|POST)","path":"([^"]+)")re");
    for (std::sregex_iterator it(list.body.begin(), list.body.end(), route), end; it != end; ++it)
        listed.insert((*it)[1].str() + " " + (*it)[2].str());
    EXPECT_EQ(listed, documentedRoutes());
    EXPECT_GE(listed.size(), 17u);
    for (const std::string& each : listed) {
        const std::string method = each.substr(0, each.find(' '));
        const std::string path = each.substr(each.find(' ') + 1);
        if (path == "/api/events" || path == "/api/factory-reset")
            continue; // a stream that stays open; the reset is checked in its own test
        const int status = request(m_nPort, method, path).status;
        // A SOAP service refuses a body that is not SOAP by its content type.
        const bool soap = path.rfind("/onvif/", 0) == 0;
        EXPECT_TRUE(status == 200 || status == 400 || (soap && status == 415)) << each << ": " << status;
    }
}

TEST_F(Serve, BrokenAndClosedConnectionsLeaveTheServerAnsweringAndTheControllerUntouched)
{
    const std::vector<std::string> broken = {
        "",                                                                       // connect, close
        "GET /api/sty",                                                           // half a request line
        "POST /api/set HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n(34,7", // half a body
        "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03",                           // a TLS greeting
        "GET /api/style HTTP/1.1\r\nHost: x\r\n\r\n",                             // no reading of the answer
    };
    for (const std::string& bytes : broken) {
        Connection connection(kLoopback, m_nPort);
        ASSERT_TRUE(connection.connected());
        connection.send(bytes);
    }
    const Answer answer = request(m_nPort, "GET", "/api/values?ids=(34)");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "(34,50)");
}

TEST_F(Serve, ConcurrentClientsAreAllAnsweredAndTheLastChangeOfEachKeyStays)
{
    const u32 keys[] = {34, 2337, 2353, 2321, 65, 770, 771, 81};
    constexpr int kRounds = 20;
    std::vector<int> failures(std::size(keys), 0);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < std::size(keys); ++i) {
        clients.emplace_back([this, &failures, i, key = keys[i]] {
            for (int round = 1; round <= kRounds; ++round) {
                const std::string pair = "(" + std::to_string(key) + "," + std::to_string(round) + ")";
                failures[i] += request(m_nPort, "POST", "/api/set", pair).status != 200;
                failures[i] += request(m_nPort, "GET", "/api/values?ids=(" + std::to_string(key) + ")").status != 200;
            }
        });
    }
    for (std::thread& client : clients)
        client.join();
    for (size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(failures[i], 0) << "key " << keys[i];
        EXPECT_EQ(valuesOf(m_nPort, "(" + std::to_string(keys[i]) + ")"),
                  "(" + std::to_string(keys[i]) + "," + std::to_string(kRounds) + ")");
    }
}

TEST(ServeProgram, StopsCleanlyOnSigint)
{
    DeviceRoot root;
    HostProcess server(root, {"serve", "--port", "0"});
    ASSERT_GT(server.port(), 0) << server.output();
    EXPECT_EQ(server.finish(SIGINT), 0) << server.output();
    EXPECT_NE(server.output().find("serve: stopped"), std::string::npos) << server.output();
}

TEST(ServeProgram, ListensOnlyOnTheAddressGiven)
{
    // Every 127.x.y.z address is the machine's own loopback.
    DeviceRoot root;
    HostProcess server(root, {"serve", "--address", "127.0.0.2", "--port", "0"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();
    EXPECT_NE(server.output().find("serve: http://127.0.0.2:"), std::string::npos) << server.output();
    EXPECT_EQ(request(port, "GET", "/api/scheme", "", "", "127.0.0.2").status, 200);
    EXPECT_FALSE(Connection(kLoopback, port).connected());
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();
}

TEST(ServeProgram, ASecondServerOnTheSamePortFails)
{
    DeviceRoot first;
    HostProcess server(first, {"serve", "--port", "0"});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();

    DeviceRoot second;
    HostProcess again(second, {"serve", "--port", std::to_string(port)});
    EXPECT_EQ(again.finish(), kFailure) << again.output();
    EXPECT_NE(again.output().find("serve: failed, cannot listen on http://127.0.0.1:" + std::to_string(port) +
                                  "/ (bind: Address already in use)"),
              std::string::npos)
        << again.output();
    EXPECT_EQ(request(port, "GET", "/api/scheme").status, 200) << "the first server still answers";
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();
}

TEST(ServeProgram, BadOptionsAreBadInputBeforeAnythingStarts)
{
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } rows[] = {
        {{"serve", "--port", "70000"}, "port 70000 is outside 0 to 65535"},
        {{"serve", "--port", "-1"}, "port -1 is outside 0 to 65535"},
        {{"serve", "--port", "http"}, "\"http\" is not a number (port)"},
        {{"serve", "--port"}, "missing port"},
        {{"serve", "--address", "localhost"}, "\"localhost\" is not a numeric IPv4 or IPv6 address"},
        {{"serve", "--address", "127.0.0.256"}, "not a numeric IPv4 or IPv6 address"},
        {{"serve", "--bogus"}, "unexpected \"--bogus\""},
        {{"serve", "--allow-host", "cam/evil"}, "\"cam/evil\" is not a host name"},
        {{"serve", "--allow-host", "cam.lan:8080"}, "is not a host name"},
        {{"serve", "--allow-host"}, "missing host name"},
        {{"--device-type", "14", "--channel", "both", "serve"}, "the settings page shows one channel"},
    };
    for (const auto& row : rows) {
        DeviceRoot root;
        const std::string machineInfo = root.read("/mnt/mtd/code/factory_setting/machineinfo.ini");
        HostProcess program(root, row.arguments);
        SCOPED_TRACE(row.message);
        EXPECT_EQ(program.finish(), kBadInput) << program.output();
        EXPECT_NE(program.output().find(row.message), std::string::npos) << program.output();
        EXPECT_FALSE(root.exists(kSchemeZeroFile)) << "nothing started";
        EXPECT_EQ(root.read("/mnt/mtd/code/factory_setting/machineinfo.ini"), machineInfo);
    }
}

// 300 clients that each get one answer and stay: the idle ones go first, oldest first, and a
// new client is answered at once.
TEST_F(Serve, IdleKeptAliveConnectionsGoFirstWhenTheTableIsFull)
{
    constexpr size_t kIdleClients = 300;
    // The server keeps this many when more come (its table holds 256).
    constexpr size_t kKept = 240;
    std::vector<std::unique_ptr<Connection>> idle;
    for (size_t i = 0; i < kIdleClients; ++i) {
        idle.push_back(std::make_unique<Connection>(kLoopback, m_nPort));
        ASSERT_TRUE(idle.back()->connected()) << i;
        idle.back()->send(headOf("GET", "/api/mode", localHost(m_nPort)));
        ASSERT_EQ(parseAnswer(idle.back()->receiveAnswer()).body, "{\"mode\":1}\n") << i;
    }
    EXPECT_EQ(request(m_nPort, "GET", "/api/mode").status, 200);
    for (size_t i = 0; i + kKept < kIdleClients; ++i)
        EXPECT_TRUE(idle[i]->closedByServer()) << i;
    // The newest are still open: another request on each is answered.
    for (size_t i = kIdleClients - 10; i < kIdleClients; ++i) {
        idle[i]->send(headOf("GET", "/api/mode", localHost(m_nPort)));
        EXPECT_EQ(parseAnswer(idle[i]->receiveAnswer()).status, 200) << i;
    }
}

// Both ends of a local stream socket; the deadlines shut the first down.
struct SocketPair {
    SocketPair() { ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends); }
    ~SocketPair()
    {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    SocketPair(const SocketPair&) = delete;
    SocketPair& operator=(const SocketPair&) = delete;

    // The other end reads the end of the stream at once; an open one has nothing to read.
    bool shut() const
    {
        char byte = 0;
        return ::recv(ends[1], &byte, 1, MSG_DONTWAIT) == 0;
    }

    int ends[2] = {-1, -1};
};

// The library notes a completion on its worker thread after the last byte is out, and that
// thread can run late: the connection answered first is still the one idle longest.
TEST(ServeConnectionDeadlines, IdleLongestIsByTheAnswersHandOverNotByItsNotedCompletion)
{
    // The server's; no deadline comes due in this test.
    constexpr std::chrono::seconds kIdleTimeout(60);
    ConnectionDeadlines deadlines(kIdleTimeout);
    SocketPair first;
    SocketPair second;
    ConnectionDeadlines::Entry* answeredFirst = deadlines.opened(first.ends[0]);
    ConnectionDeadlines::Entry* answeredSecond = deadlines.opened(second.ends[0]);
    deadlines.answering(answeredFirst);
    deadlines.answering(answeredSecond);
    deadlines.answered(answeredSecond);
    deadlines.answered(answeredFirst);
    EXPECT_EQ(deadlines.shutIdleBeyond(1), 1u);
    EXPECT_TRUE(first.shut());
    EXPECT_FALSE(second.shut());
}

// Heads that two readers could frame differently, and targets that the library's decoding cuts.
TEST_F(Serve, AmbiguousHeadsAndNulTargetsAreBadRequests)
{
    const std::string host = localHost(m_nPort);
    struct Row {
        const char* name;
        std::string bytes;
        int status;
    };
    const Row rows[] = {
        {"conflicting lengths", headOf("POST", "/api/set", host, "Content-Length: 7\r\nContent-Length: 3\r\n") +
                                    "(34,61)", 400},
        {"blank before the colon", headOf("POST", "/api/set", host, "Transfer-Encoding : chunked\r\n") +
                                       "7\r\n(34,61)\r\n0\r\n\r\n", 400},
        {"escaped NUL in the path", headOf("GET", "/api/mode%00.png", host), 400},
        {"escaped NUL in the query", headOf("GET", "/api/values?ids=(34)%00(35)", host), 400},
        {"the same length twice", headOf("POST", "/api/set", host, "Content-Length: 7\r\nContent-Length: 7\r\n") +
                                      "(34,62)", 200},
    };
    for (const Row& row : rows) {
        Connection connection(kLoopback, m_nPort);
        connection.send(row.bytes);
        const Answer answer = parseAnswer(connection.receiveAnswer());
        EXPECT_EQ(answer.status, row.status) << row.name << ": " << answer.body;
        if (row.status == 400) {
            EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,50)") << row.name;
        }
    }
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,62)");
}

std::string onvifRequest(const std::string& user, const std::string& password)
{
    char created[sizeof "2026-12-31T23:59:59Z"] = "";
    const std::time_t now = std::time(nullptr);
    struct tm fields {};
    gmtime_r(&now, &fields);
    std::strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &fields);
    static int counter = 0;
    const std::string nonce = "bm9uY2Utbm9uY2UtMDAw" + std::to_string(1000 + ++counter).substr(1) + "=";
    const std::string digest = onvif::passwordDigest(nonce, created, password).value_or("");
    return std::string("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Header><Security xmlns=\"") +
           onvif::kSecurity + "\"><UsernameToken><Username>" + user + "</Username><Password Type=\"" +
           onvif::kPasswordDigest + "\">" + digest + "</Password><Nonce>" + nonce + "</Nonce><u:Created xmlns:u=\"" +
           onvif::kUtility + "\">" + created + "</u:Created></UsernameToken></Security></s:Header><s:Body><GetScopes "
           "xmlns=\"" + onvif::kDeviceNs + "\"/></s:Body></s:Envelope>";
}

// The password given to --onvif-user: in the users file (owner-only, in an owner-only
// directory) and nowhere else, whatever the requests were.
TEST(ServeProgram, NoSecretInAnyFileTheServerWritesOrInItsOutput)
{
    constexpr char kSecret[] = "Pa55-w0rd-of-the-test";
    DeviceRoot root;
    const std::string onvifDir = root.file("/mnt/mtd/onvif");
    fs::create_directories(onvifDir);
    fs::permissions(onvifDir, fs::perms::all);
    HostProcess server(root, {"serve", "--port", "0", "--onvif-user", std::string("admin:") + kSecret});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();
    const std::string soap = "Content-Type: application/soap+xml; charset=utf-8\r\n";
    const Answer accepted = request(port, "POST", "/onvif/device_service", onvifRequest("admin", kSecret), soap);
    EXPECT_EQ(accepted.status, 200) << accepted.body;
    for (const auto& [user, password] : {std::pair{"admin", "wrong"}, std::pair{"nobody", kSecret}}) {
        const Answer refused = request(port, "POST", "/onvif/device_service", onvifRequest(user, password), soap);
        EXPECT_EQ(refused.body.find(kSecret), std::string::npos);
        EXPECT_NE(refused.status, 200);
    }
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();

    EXPECT_EQ(server.output().find(kSecret), std::string::npos) << server.output();
    const std::string usersFile = root.file("/mnt/mtd/onvif/users");
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file() || entry.path() == usersFile)
            continue;
        ++files;
        EXPECT_EQ(readFileBytes(entry.path().string()).find(kSecret), std::string::npos) << entry.path();
    }
    EXPECT_GT(files, 10u);
    EXPECT_NE(readFileBytes(usersFile).find(kSecret), std::string::npos);
    EXPECT_EQ(fs::status(usersFile).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(onvifDir).permissions(), fs::perms::owner_all) << "the directory's mode was kept";
    EXPECT_NE(root.read("/console.log").find(" --onvif-user (hidden)"), std::string::npos) << root.read("/console.log");
}

// The same value through the three front ends: the command line, POST /api/set and ONVIF
// SetImagingSettings, each taking or refusing it alike and holding the same value after.
constexpr char kOnvifUser[] = "frontends";
constexpr char kOnvifPassword[] = "front-ends-secret";
constexpr u32 kWhiteBalanceMode = 768;
constexpr size_t kNonceBytes = 16;

std::string base64Of(const std::string& bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4 + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                        reinterpret_cast<const unsigned char*>(bytes.data()),
                                        static_cast<int>(bytes.size()));
    text.resize(static_cast<size_t>(written));
    return text;
}

// A WS-Security header with a PasswordDigest token of its own nonce, created now.
std::string securityHeader(unsigned serial)
{
    std::string nonce(kNonceBytes, '\0');
    for (size_t i = 0; i < sizeof(serial); ++i)
        nonce[i] = static_cast<char>(serial >> (8 * i));
    char created[sizeof("YYYY-MM-DDTHH:MM:SSZ")];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(created, sizeof(created), "%Y-%m-%dT%H:%M:%SZ", &parts);
    const std::string input = nonce + created + kOnvifPassword;
    unsigned char hash[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(input.data()), input.size(), hash);
    const std::string digest = base64Of(std::string(reinterpret_cast<const char*>(hash), sizeof(hash)));
    return std::string("<s:Header><wsse:Security xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/"
                       "oasis-200401-wss-wssecurity-secext-1.0.xsd\" xmlns:wsu=\"http://docs.oasis-open.org/wss/"
                       "2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\"><wsse:UsernameToken><wsse:Username>") +
           kOnvifUser +
           "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
           "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
           digest + "</wsse:Password><wsse:Nonce>" + base64Of(nonce) + "</wsse:Nonce><wsu:Created>" + created +
           "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
}

// An imaging service request with a token of its own.
std::string imagingRequest(const std::string& operation, unsigned serial)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
           "xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\" xmlns:tt=\"http://www.onvif.org/ver10/schema\">" +
           securityHeader(serial) + "<s:Body>" + operation + "</s:Body></s:Envelope>";
}

constexpr char kVideoSource[] = "<timg:VideoSourceToken>VideoSource_1</timg:VideoSourceToken>";
constexpr char kSoapType[] = "Content-Type: application/soap+xml; charset=utf-8\r\n";

// SetImagingSettings of one element under ImagingSettings (path "A/B" nests B in A), not persisted.
std::string setImagingSettings(const std::string& path, const std::string& text, unsigned serial)
{
    std::string open;
    std::string close;
    for (size_t start = 0, slash;; start = slash + 1) {
        slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        open += "<tt:" + name + ">";
        close = "</tt:" + name + ">" + close;
        if (slash == std::string::npos)
            break;
    }
    return imagingRequest(std::string("<timg:SetImagingSettings>") + kVideoSource + "<timg:ImagingSettings>" + open +
                              text + close +
                              "</timg:ImagingSettings><timg:ForcePersistence>false</timg:ForcePersistence>"
                              "</timg:SetImagingSettings>",
                          serial);
}

struct FrontEndCase {
    const char* name;
    const char* setting; // the command line's name
    u32 key;
    const char* value; // the command line's and the pair text's
    const char* onvifPath; // nullptr: ONVIF has no form of this case
    const char* onvifText;
    bool force; // the command line's --force, the page's force=1
    bool taken;
    int32_t held; // the value afterwards when taken
};

// The value the served controller holds now.
int32_t servedValue(int port, u32 key)
{
    const Answer answer = request(port, "GET", "/api/values?ids=(" + std::to_string(key) + ")");
    std::smatch value;
    const std::string body = answer.body;
    if (answer.status != 200 || !std::regex_search(body, value, std::regex(R"(\(\d+,(-?\d+)\))")))
        return INT32_MIN;
    return std::stoi(value[1].str());
}

bool setByPage(int port, const FrontEndCase& row)
{
    const std::string pair = "(" + std::to_string(row.key) + "," + row.value + ")";
    return request(port, "POST", row.force ? "/api/set?force=1" : "/api/set", pair).status == 200;
}

bool setByOnvif(int port, const FrontEndCase& row, unsigned serial)
{
    const Answer answer = request(port, "POST", "/onvif/imaging_service",
                                  setImagingSettings(row.onvifPath, row.onvifText, serial), kSoapType);
    EXPECT_NE(answer.status, 0) << "no answer";
    EXPECT_TRUE(answer.status == 200 || answer.body.find("ter:NotAuthorized") == std::string::npos) << answer.body;
    return answer.status == 200;
}

std::vector<std::string> commandLineOf(const FrontEndCase& row)
{
    std::vector<std::string> arguments;
    if (row.force)
        arguments.push_back("--force");
    for (const char* word : {"set", row.setting, row.value, "get", row.setting})
        arguments.push_back(word);
    return arguments;
}

// The command line on a root of its own, started at once (each run starts a controller).
struct CommandLineRun {
    explicit CommandLineRun(const FrontEndCase& row) : program(root, commandLineOf(row)) {}
    DeviceRoot root;
    HostProcess program;
};

// Whether the command line took the value, and what get showed after.
std::pair<bool, std::optional<int32_t>> setByCommandLine(HostProcess& program, const FrontEndCase& row)
{
    const int status = program.finish();
    std::smatch shown;
    const std::string output = program.output();
    std::optional<int32_t> held;
    if (std::regex_search(output, shown, std::regex(std::string("(^|\n)") + row.setting + R"(: (-?\d+)\n)")))
        held = std::stoi(shown[2].str());
    EXPECT_TRUE(status == 0 || status == kBadInput) << output;
    return {status == 0, held};
}

TEST(FrontEnds, TheSameValueIsTakenOrRefusedAlikeByTheCommandLineThePageAndOnvif)
{
    // brightness is a slider 0..100, wb_mode a menu 0..4 (4 Manual, ONVIF's MANUAL).
    const FrontEndCase cases[] = {
        {"in range", "brightness", kBrightness, "61", "Brightness", "61", false, true, 61},
        {"the lower bound", "brightness", kBrightness, "0", "Brightness", "0", false, true, 0},
        {"the upper bound", "brightness", kBrightness, "100", "Brightness", "100", false, true, 100},
        {"above the range", "brightness", kBrightness, "101", "Brightness", "101", false, false, 0},
        {"below the range", "brightness", kBrightness, "-1", "Brightness", "-1", false, false, 0},
        {"a menu value", "wb_mode", kWhiteBalanceMode, "4", "WhiteBalance/Mode", "MANUAL", false, true, 4},
        {"a value not in the menu", "wb_mode", kWhiteBalanceMode, "5", nullptr, nullptr, false, false, 0},
        // The simulated processor takes what its own range allows, wider than the document's.
        {"forced above the range", "brightness", kBrightness, "101", nullptr, nullptr, true, true, 101},
    };
    // Start values that no case sets, so that a refused value shows as the one kept.
    const std::map<u32, int32_t> start = {{kBrightness, 37}, {kWhiteBalanceMode, 1}};
    DeviceRoot served;
    HostProcess server(served, {"serve", "--port", "0", "--onvif-user",
                                std::string(kOnvifUser) + ":" + kOnvifPassword});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();
    std::vector<std::unique_ptr<CommandLineRun>> commandLines;
    for (const FrontEndCase& row : cases)
        commandLines.push_back(std::make_unique<CommandLineRun>(row));
    unsigned serial = 0;
    size_t index = 0;
    for (const FrontEndCase& row : cases) {
        SCOPED_TRACE(row.name);
        const int32_t before = start.at(row.key);
        const int32_t expected = row.taken ? row.held : before;
        const std::string startPair = "(" + std::to_string(row.key) + "," + std::to_string(before) + ")";
        ASSERT_EQ(request(port, "POST", "/api/set", startPair).status, 200);
        EXPECT_EQ(setByPage(port, row), row.taken) << "POST /api/set";
        EXPECT_EQ(servedValue(port, row.key), expected) << "POST /api/set";
        if (row.onvifPath != nullptr) {
            ASSERT_EQ(request(port, "POST", "/api/set", startPair).status, 200);
            EXPECT_EQ(setByOnvif(port, row, ++serial), row.taken) << "SetImagingSettings";
            EXPECT_EQ(servedValue(port, row.key), expected) << "SetImagingSettings";
        }
        const auto [taken, held] = setByCommandLine(commandLines[index++]->program, row);
        EXPECT_EQ(taken, row.taken) << "tarvix-host set";
        // A refused set is bad input before anything runs: nothing is shown.
        EXPECT_EQ(held, row.taken ? std::optional<int32_t>(row.held) : std::nullopt) << "tarvix-host set";
    }
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();
}

// An ONVIF operation that only reads tells the page no change: after reads, the first event is
// that of the preset switch which follows them.
TEST(FrontEnds, OnlyOnvifOperationsThatChangeTheCameraTellThePage)
{
    constexpr unsigned kReads = 5;
    DeviceRoot served;
    HostProcess server(served, {"serve", "--port", "0", "--onvif-user",
                                std::string(kOnvifUser) + ":" + kOnvifPassword});
    const int port = server.port();
    ASSERT_GT(port, 0) << server.output();
    Connection stream(kLoopback, port);
    ASSERT_EQ(parseAnswer(openEvents(stream, port)).status, 200);
    const ChangeEvent first = nextChange(stream);
    ASSERT_GE(first.seq, 0);
    const std::string reads[] = {
        std::string("<timg:GetImagingSettings>") + kVideoSource + "</timg:GetImagingSettings>",
        std::string("<timg:GetOptions>") + kVideoSource + "</timg:GetOptions>",
        std::string("<timg:GetStatus>") + kVideoSource + "</timg:GetStatus>",
    };
    unsigned serial = 0;
    for (unsigned i = 0; i < kReads; ++i) {
        for (const std::string& operation : reads) {
            const Answer answer =
                request(port, "POST", "/onvif/imaging_service", imagingRequest(operation, ++serial), kSoapType);
            ASSERT_EQ(answer.status, 200) << answer.body;
        }
    }
    const std::string preset = std::string("<timg:SetCurrentPreset>") + kVideoSource +
                               "<timg:PresetToken>Scheme_2</timg:PresetToken></timg:SetCurrentPreset>";
    const Answer set = request(port, "POST", "/onvif/imaging_service", imagingRequest(preset, ++serial), kSoapType);
    ASSERT_EQ(set.status, 200) << set.body;
    // Each read that told would be an event before it; more than that is a hang.
    constexpr int kMaxEvents = 3 * kReads + 1;
    const ChangeEvent event =
        changeShowing(stream, [](const ChangeEvent& told) { return told.scheme == 2; }, kMaxEvents);
    EXPECT_EQ(event.scheme, 2);
    EXPECT_EQ(event.seq, first.seq + 1);
    EXPECT_EQ(server.finish(SIGTERM), 0) << server.output();
}

} // namespace

#endif // a build without the server has no tests here
