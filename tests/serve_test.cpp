// tarvix-host serve over loopback: the settings page's HTTP interface, its refusals, and a server
// that stays up through broken connections and stops cleanly; the program runs as a process.
#include <gtest/gtest.h>

#ifdef TARVIX_SERVE_EXE

#include <arpa/inet.h>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <tinyxml.h>
#include <unistd.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = TARVIX_SERVE_EXE;
constexpr char kLoopback[] = "127.0.0.1";
constexpr char kUrlStart[] = "serve: http://";
constexpr char kSchemeDir[] = "/mnt/mtd/code/config_file/";
constexpr char kSchemeZeroFile[] = "/mnt/mtd/code/config_file/sensor0.cfg";
constexpr int kExecFailed = 127;
constexpr int kBadInput = 2;
constexpr int kFailure = 1;
constexpr int kSetOption = 0;
constexpr u32 kBrightness = 34;
constexpr u32 kSaturation = 2337;
constexpr u32 kMaxShutter = 49;
constexpr int32_t kFactoryValue = 50;
// How long the test waits for the server to start, or for an answer.
constexpr auto kStartTimeout = std::chrono::seconds(30);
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
        std::string bytes;
        char chunk[4096];
        for (ssize_t n; (n = ::recv(m_nFd, chunk, sizeof(chunk), 0)) > 0;)
            bytes.append(chunk, static_cast<size_t>(n));
        return bytes;
    }

private:
    int m_nFd;
    bool m_bConnected = false;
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
// together) read on a thread as it comes, and its exit status.
class HostProcess {
public:
    HostProcess(const DeviceRoot& root, const std::vector<std::string>& arguments)
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        std::vector<std::string> args{kProgram, "--root", root.path(), "--console", root.file("/console.log")};
        args.insert(args.end(), arguments.begin(), arguments.end());
        m_nPid = fork();
        if (m_nPid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<char*> argv;
            for (std::string& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            execv(kProgram, argv.data());
            _exit(kExecFailed);
        }
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] { read(fd); });
    }
    ~HostProcess() { finish(SIGKILL); }
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The port from the "serve: http://..." line; -1 when the program ended or the wait ran out.
    int port()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, kStartTimeout,
                           [this] { return m_bEnded || m_strOutput.find(kUrlStart) != std::string::npos; });
        const std::smatch found = urlMatch();
        return found.empty() ? -1 : std::stoi(found[1].str());
    }

    // Sends the signal (none: waits for the program to end by itself); the exit status, or -1
    // when it did not end within the start timeout and was killed.
    int finish(int signal = 0)
    {
        if (m_nPid <= 0)
            return m_nStatus;
        if (signal != 0)
            kill(m_nPid, signal);
        bool ended = false;
        {
            // Its output pipe closes when it ends.
            std::unique_lock<std::mutex> lock(m_mutex);
            ended = m_changed.wait_for(lock, kStartTimeout, [this] { return m_bEnded; });
        }
        if (!ended)
            kill(m_nPid, SIGKILL);
        int status = 0;
        waitpid(m_nPid, &status, 0);
        m_nStatus = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_nPid = -1;
        m_reader.join();
        return m_nStatus;
    }

    std::string output()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_strOutput;
    }

private:
    void read(int fd)
    {
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof(chunk))) > 0;) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_strOutput.append(chunk, static_cast<size_t>(n));
            m_changed.notify_all();
        }
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnded = true;
        m_changed.notify_all();
    }

    std::smatch urlMatch()
    {
        static const std::regex url(R"(serve: http://[0-9.]+:(\d+)/)");
        std::smatch found;
        std::regex_search(m_strOutput, found, url);
        return found;
    }

    pid_t m_nPid = -1;
    int m_nStatus = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_strOutput;
    bool m_bEnded = false;
    std::thread m_reader;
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
        {"GET", "/style.css", "", "text/css", ".setting", false},
        {"GET", "/api/style", "", "application/xml", "<tab key=\"image\" label=\"Image\">", false},
        {"GET", "/api/values?ids=(34,2337)", "", "text/plain", "(34,50)(2337,50)", true},
        {"POST", "/api/values", "(2353,8000)", "text/plain", "(2353,50)(8000,0)", true},
        {"GET", "/api/scheme", "", "application/json", "{\"scheme\":0,\"schemes\":4}\n", true},
        {"GET", "/api/mode", "", "application/json", "{\"mode\":1}\n", true},
        {"GET", "/api/sim/fps", "", "application/json", "{\"fps\":25}\n", true},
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

TEST_F(Serve, ModeAndFrameRateChangeWhatTheDocumentOffers)
{
    EXPECT_EQ(request(m_nPort, "POST", "/api/mode", "0").body, "{\"mode\":0}\n");
    EXPECT_EQ(request(m_nPort, "GET", "/api/mode").body, "{\"mode\":0}\n");

    // At 25 frames per second every shutter of the document is offered; at 60 the slowest go.
    EXPECT_EQ(itemsOf(request(m_nPort, "GET", "/api/style").body, kMaxShutter), 18u);
    EXPECT_EQ(request(m_nPort, "POST", "/api/sim/fps", "60").body, "{\"fps\":60}\n");
    EXPECT_EQ(itemsOf(request(m_nPort, "GET", "/api/style").body, kMaxShutter), 15u);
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
        {"GET", "/api/sim/calls?since=-1", "", "", 400, "since is a call index"},
        {"GET", "/api/sim/calls?since=abc", "", "", 400, "not \"abc\""},
        {"GET", "/api/sim/calls?since=999999999", "", "", 400, "since is a call index"},
        {"GET", "/nope", "", "", 404, "no such page or route: /nope"},
        {"GET", "/api", "", "", 404, "no such page or route"},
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
    EXPECT_EQ(schemeFiles(m_root), filesBefore);
}

TEST_F(Serve, TheOwnPagesChangesAreTaken)
{
    const std::string own = "Origin: http://127.0.0.1:" + std::to_string(m_nPort) + "\r\n";
    const Answer answer = request(m_nPort, "POST", "/api/set", "(34,61)", own);
    EXPECT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(valuesOf(m_nPort, "(34)"), "(34,61)");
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
    EXPECT_NE(again.output().find("serve: failed, cannot listen on http://127.0.0.1:" + std::to_string(port)),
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

} // namespace

#else

TEST(ServeProgram, NeedsTheProgramWithItsServer)
{
    GTEST_SKIP() << "this build has no tarvix-host with its web server (cpp-httplib missing, or a cross-build)";
}

#endif
