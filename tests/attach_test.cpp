// tarvix-host attached to a running camera: the same results as a run of its own, one owner per
// device root, and clients that never hang on an owner that does not answer. The program runs
// as processes: a serve owner, and clients on the same root.
#include <gtest/gtest.h>

#ifdef TARVIX_ATTACH_EXE

#include <arpa/inet.h>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ProcessRunner.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = TARVIX_ATTACH_EXE;
constexpr char kSchemeZero[] = "/mnt/mtd/code/config_file/sensor0.cfg";
constexpr char kOwnerRecord[] = "/tarvix-host.owner";
constexpr int kBadInput = 2;
constexpr u32 kBrightness = 34;

using Env = std::map<std::string, std::string>;

using Finished = ProcessResult;

// A fresh private directory, removed afterwards: a client's working directory or a runtime dir.
class TempDir {
public:
    TempDir()
    {
        char pattern[] = "/tmp/tarvix-attach-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The program with these arguments in dir (empty: the test's own), env over the test's environment.
ProcessCommand programCommand(const std::string& dir, const std::vector<std::string>& args, const Env& env)
{
    std::vector<std::string> all{kProgram};
    all.insert(all.end(), args.begin(), args.end());
    ProcessCommand command(all);
    command.cwd = dir;
    command.env = env;
    return command;
}

// The program run to its end in dir, with input as its standard input.
Finished run(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
             const Env& env = {})
{
    ProcessCommand command = programCommand(dir, args, env);
    command.input = input;
    return runProcess(command);
}

// tarvix-host serve on a root, read as it prints; ready once it prints where it serves.
class Owner {
public:
    explicit Owner(const std::string& root, const Env& env = {})
        : m_process(serveCommand(root, env))
    {
    }

    pid_t pid() const { return m_process.pid(); }
    // The port it serves on; -1 when it ended first.
    int port()
    {
        static const std::regex url(R"(serve: http://[0-9.]+:(\d+)/)");
        const std::string port = m_process.waitForMatch(url);
        return port.empty() ? -1 : std::stoi(port);
    }
    // Sends the signal and waits for the end; the exit status, -1 for a signal's end.
    int end(int signal) { return m_process.finish(signal).status; }
    std::string output() const { return m_process.output(); }

private:
    static ProcessCommand serveCommand(const std::string& root, const Env& env)
    {
        ProcessCommand command = programCommand("", {"--root", root, "serve", "--port", "0"}, env);
        command.mergeErr = true;
        return command;
    }

    Process m_process;
};

// One HTTP request to the page's interface, its status line's code and body.
std::pair<int, std::string> post(int port, const std::string& path, const std::string& body)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    std::string answer;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0) {
        const std::string request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                    "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                                    "\r\n\r\n" + body;
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char chunk[4096];
        for (ssize_t n; (n = recv(fd, chunk, sizeof(chunk), 0)) > 0;)
            answer.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    const size_t space = answer.find(' ');
    const size_t bodyAt = answer.find("\r\n\r\n");
    if (space == std::string::npos || bodyAt == std::string::npos)
        return {-1, answer};
    return {std::atoi(answer.c_str() + space + 1), answer.substr(bodyAt + 4)};
}

int32_t savedBrightness(const DeviceRoot& root)
{
    for (const KeyVal& record : keyValsOf(root.read(kSchemeZero))) {
        if (record.key == kBrightness)
            return record.value;
    }
    return -1;
}

std::vector<std::string> rooted(const DeviceRoot& root, std::vector<std::string> args)
{
    args.insert(args.begin(), {"--root", root.path()});
    return args;
}

struct Case {
    std::vector<std::string> args;
    std::string script;          // standard input; "" for none
    std::vector<std::string> files; // files the commands write in the working directory
    // --trace: a call traces its own layer calls, not the start of controllers it did not start.
    bool ownTraceOnly = false;
};

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs check(item, roots) on every item, a few at a time: each item has its own roots and
// processes, which mostly wait for the program's first worker cycle, so side by side they take a
// fraction of the time. A device root sets and clears the process's TARVIX_ROOT, so the roots are
// made and removed on this thread, never while another thread starts a program.
template <typename Roots, typename Item, typename Check>
void checkSideBySide(const std::vector<Item>& items, Check check)
{
    constexpr size_t kAtOnce = 6;
    for (size_t first = 0; first < items.size(); first += kAtOnce) {
        const size_t end = std::min(items.size(), first + kAtOnce);
        std::vector<std::unique_ptr<Roots>> roots;
        for (size_t i = first; i < end; ++i)
            roots.push_back(std::make_unique<Roots>());
        std::vector<std::thread> running;
        for (size_t i = first; i < end; ++i)
            running.emplace_back([&check, &item = items[i], &own = *roots[i - first]] { check(item, own); });
        for (std::thread& each : running)
            each.join();
    }
}

// Every case with a standalone form; each runs on a fresh root, once alone and once attached.
const std::vector<Case> kCases = {
    {{"get", "brightness"}, "", {}},
    {{"set", "brightness", "60", "get", "brightness"}, "", {}},
    {{"--save", "set", "brightness", "61"}, "", {}},
    {{"set", "(34,62)(2337,40)", "flush", "value", "(34,2337)"}, "", {}},
    {{"--json", "get", "brightness", "saturation"}, "", {}},
    {{"--pairs", "get", "brightness"}, "", {}},
    {{"list", "brightness", "wb_mode"}, "", {}},
    {{"set", "brightness", "999"}, "", {}},
    {{"--force", "set", "brightness", "999", "get", "brightness"}, "", {}},
    {{"frobnicate"}, "", {}},
    {{"get", "(34"}, "", {}},
    {{"scheme"}, "", {}},
    {{"night", "fps", "30", "list", "max_shutter"}, "", {}},
    {{"--trace", "set", "brightness", "55"}, "", {}, true},
    {{"restore", "brightness"}, "", {}},
    {{"export", "tuning.txt"}, "", {"tuning.txt"}},
    {{"style", "style.xml"}, "", {"style.xml"}},
    {{"snapshot", "frame.png"}, "", {"frame.png"}},
    {{"import", "missing.txt"}, "", {}},
    {{"wait", "1", "get", "brightness"}, "", {}},
    {{"help"}, "", {}},
    {{"--json", "simulate-day", "--curve", "storm", "--start", "18:00", "--hours", "2"}, "", {}},
    {{"measure"}, "", {}},
    {{}, "set brightness 63\nget brightness\nflush\n", {}},
    {{}, "get brightness\nwarp 9\n", {}},
};

constexpr char kRunRemedy[] = "; --save saves a run's values at its end\n";
constexpr char kCallRemedy[] = "; flush saves them\n";

std::string withRemedy(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST(Attach, EveryStandaloneCaseGivesTheSameOutputStatusAndFilesAttached)
{
    struct Roots {
        DeviceRoot alone;
        DeviceRoot owned;
    };
    checkSideBySide<Roots>(kCases, [](const Case& c, Roots& roots) {
        const std::string shown = ::testing::PrintToString(c.args) + " script " + ::testing::PrintToString(c.script);
        const DeviceRoot& aloneRoot = roots.alone;
        TempDir aloneDir;
        const Finished alone = run(aloneDir.path(), rooted(aloneRoot, c.args), c.script);

        const DeviceRoot& ownedRoot = roots.owned;
        TempDir attachedDir;
        Owner owner(ownedRoot.path());
        ASSERT_GT(owner.port(), 0) << owner.output();
        const Finished attached = run(attachedDir.path(), rooted(ownedRoot, c.args), c.script);
        EXPECT_EQ(owner.end(SIGTERM), 0) << shown << owner.output();

        EXPECT_EQ(attached.status, alone.status) << shown;
        if (c.ownTraceOnly) {
            EXPECT_NE(attached.out.find("ia(0): set 34 = 55 -> 0\n"), std::string::npos) << attached.out;
            EXPECT_TRUE(endsWith(alone.out, attached.out)) << shown << attached.out;
        } else {
            EXPECT_EQ(attached.out, alone.out) << shown;
        }
        // The one difference by design: the unsaved warning's remedy is the one that works where
        // the call ran (a later flush on the running camera, --save for a run of its own).
        EXPECT_EQ(attached.err, withRemedy(alone.err, kRunRemedy, kCallRemedy)) << shown;
        // The running camera keeps its scheme file up to date; what a run of its own saved, it saved too.
        if (aloneRoot.exists(kSchemeZero)) {
            EXPECT_EQ(savedBrightness(ownedRoot), savedBrightness(aloneRoot)) << shown;
        }
        for (const std::string& file : c.files) {
            EXPECT_FALSE(readFileBytes(aloneDir.path() + "/" + file).empty()) << shown << " " << file;
            EXPECT_EQ(readFileBytes(attachedDir.path() + "/" + file), readFileBytes(aloneDir.path() + "/" + file))
                << shown << " " << file;
        }
    });
}

TEST(Attach, ImportReadsTheCallersFile)
{
    DeviceRoot root;
    TempDir here;
    writeFileBytes(here.path() + "/in.txt", "[scheme 0]\nbrightness = 70\n");
    Owner owner(root.path());
    ASSERT_GT(owner.port(), 0) << owner.output();
    const Finished imported = run(here.path(), rooted(root, {"import", "in.txt"}));
    EXPECT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(savedBrightness(root), 70);
    EXPECT_EQ(run(here.path(), rooted(root, {"get", "brightness"})).out, "brightness: 70\n");
}

TEST(Attach, SetThenFlushInTwoCallsSaves)
{
    DeviceRoot root;
    Owner owner(root.path());
    ASSERT_GT(owner.port(), 0) << owner.output();
    const Finished set = run("", rooted(root, {"set", "brightness", "61"}));
    EXPECT_EQ(set.status, 0);
    EXPECT_EQ(set.err, "tarvix-host: 1 setting of scheme 0 is not saved (brightness); flush saves them\n");
    const Finished flushed = run("", rooted(root, {"flush"}));
    EXPECT_EQ(flushed.out, "flush: ok\n");
    EXPECT_EQ(flushed.err, "");
    EXPECT_EQ(savedBrightness(root), 61);
}

// The page and the command line change and save one camera: whatever the order, the file holds
// the value set last before the last save, and both see the same value.
TEST(Attach, ServeCliSetFlushAndPageSaveLoseNoWorkInAnyOrder)
{
    enum Step { cliSet, cliFlush, pageSet, pageSave };
    std::vector<std::vector<Step>> orders;
    std::vector<Step> order{cliSet, cliFlush, pageSet, pageSave};
    do {
        orders.push_back(order);
    } while (std::next_permutation(order.begin(), order.end()));
    checkSideBySide<DeviceRoot>(orders, [](const std::vector<Step>& order, DeviceRoot& root) {
        Owner owner(root.path());
        const int port = owner.port();
        ASSERT_GT(port, 0) << owner.output();
        int32_t current = 50;
        int32_t saved = savedBrightness(root);
        for (Step step : order) {
            if (step == cliSet) {
                EXPECT_EQ(run("", rooted(root, {"set", "brightness", "33"})).status, 0);
                current = 33;
            } else if (step == cliFlush) {
                EXPECT_EQ(run("", rooted(root, {"flush"})).out, "flush: ok\n");
                saved = current;
            } else if (step == pageSet) {
                EXPECT_EQ(post(port, "/api/set", "(34,69)").first, 200);
                current = 69;
            } else {
                EXPECT_EQ(post(port, "/api/flush", "").first, 200);
                saved = current;
            }
        }
        const std::string shown = ::testing::PrintToString(order);
        EXPECT_EQ(savedBrightness(root), saved) << shown;
        EXPECT_EQ(run("", rooted(root, {"--pairs", "get", "brightness"})).out,
                  "get: (34," + std::to_string(current) + ")\n")
            << shown;
        EXPECT_EQ(post(port, "/api/values", "(34)").second, "(34," + std::to_string(current) + ")") << shown;
    });
}

TEST(Attach, ASecondServeRefusesAtOnceNamingTheOwner)
{
    DeviceRoot root;
    Owner owner(root.path());
    ASSERT_GT(owner.port(), 0) << owner.output();
    const Finished second = run("", rooted(root, {"serve", "--port", "0"}));
    EXPECT_EQ(second.status, kBadInput);
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("has a running camera (pid " + std::to_string(owner.pid()) + ": tarvix-host --root " +
                              root.path() + " serve --port 0)"),
              std::string::npos)
        << second.err;
}

TEST(Attach, StartOptionsAreRefusedUnlessTheRunningCamerasOwn)
{
    DeviceRoot root;
    Owner owner(root.path());
    ASSERT_GT(owner.port(), 0) << owner.output();
    const std::string named = "the running camera (pid " + std::to_string(owner.pid()) + ": ";
    const struct {
        std::vector<std::string> options;
        const char* refused; // "" when the call runs
    } rows[] = {
        {{"--device-type", "4"}, "--device-type 4 is not what "},
        {{"--device-type", "1"}, ""},
        {{"--model", "Hi3519"}, "--model \"Hi3519\" is not what "},
        {{"--model", "Hi3516CV500"}, ""},
        {{"--detail", "other"}, "--detail \"other\" is not what "},
        {{"--console", "/tmp/elsewhere.log"}, "--console \"/tmp/elsewhere.log\" is not what "},
        {{"--verbose"}, "--verbose is not what "},
        {{"--channel", "1"}, ""},
    };
    for (const auto& row : rows) {
        std::vector<std::string> args = row.options;
        args.insert(args.end(), {"get", "brightness"});
        const Finished finished = run("", rooted(root, args));
        const std::string shown = ::testing::PrintToString(row.options);
        if (*row.refused == '\0') {
            EXPECT_EQ(finished.status, 0) << shown << finished.err;
            EXPECT_EQ(finished.out, "brightness: 50\n") << shown;
            continue;
        }
        EXPECT_EQ(finished.status, kBadInput) << shown;
        EXPECT_EQ(finished.out, "") << shown;
        EXPECT_EQ(finished.err.rfind(std::string("tarvix-host: ") + row.refused + named, 0), 0u) << finished.err;
    }
}

TEST(Attach, AKilledOwnersRootIsTakenOverAndItsSocketReplaced)
{
    DeviceRoot root;
    {
        Owner killed(root.path());
        ASSERT_GT(killed.port(), 0) << killed.output();
        killed.end(SIGKILL);
    }
    ASSERT_TRUE(fs::exists(root.path() + kOwnerRecord)) << "a killed owner cannot tidy up";
    const Finished alone = run("", rooted(root, {"get", "brightness"}));
    EXPECT_EQ(alone.status, 0) << alone.err;
    EXPECT_EQ(alone.out, "brightness: 50\n");
    Owner next(root.path());
    ASSERT_GT(next.port(), 0) << next.output();
    const Finished attached = run("", rooted(root, {"set", "brightness", "44", "get", "brightness"}));
    EXPECT_EQ(attached.out, "set: ok\nbrightness: 44\n") << attached.err;
    EXPECT_EQ(next.end(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(root.path() + kOwnerRecord));
    EXPECT_FALSE(fs::exists(root.path() + "/tarvix-host.sock"));
}

TEST(Attach, AClientOfAnOwnerThatDoesNotAnswerSaysSoAndEnds)
{
    DeviceRoot root;
    Owner owner(root.path());
    ASSERT_GT(owner.port(), 0) << owner.output();
    kill(owner.pid(), SIGSTOP);
    const Finished finished = run("", rooted(root, {"get", "brightness"}));
    kill(owner.pid(), SIGCONT);
    EXPECT_NE(finished.status, 0);
    EXPECT_EQ(finished.out, "");
    EXPECT_NE(finished.err.find("did not answer within 2 s"), std::string::npos) << finished.err;
    EXPECT_EQ(owner.end(SIGTERM), 0) << owner.output();
}

TEST(Attach, ARootTooLongForASocketPathListensInTheRuntimeDirectory)
{
    TempDir parent;
    TempDir runtime;
    const std::string root = parent.path() + "/" + std::string(120, 'r');
    ASSERT_EQ(run("", {"init-root", root}).status, 0);
    const Env env{{"XDG_RUNTIME_DIR", runtime.path()}};
    Owner owner(root, env);
    ASSERT_GT(owner.port(), 0) << owner.output();
    const std::string record = readFileBytes(root + kOwnerRecord);
    const std::smatch found = [&record] {
        std::smatch match;
        std::regex_search(record, match, std::regex("socket (.*)\n"));
        return match;
    }();
    ASSERT_FALSE(found.empty()) << record;
    EXPECT_EQ(found[1].str().rfind(runtime.path() + "/tarvix-host-", 0), 0u) << record;
    EXPECT_TRUE(fs::is_socket(found[1].str()));
    EXPECT_EQ(fs::status(found[1].str()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const Finished attached = run("", {"--root", root, "set", "brightness", "45", "get", "brightness"}, "", env);
    EXPECT_EQ(attached.out, "set: ok\nbrightness: 45\n") << attached.err;
    EXPECT_EQ(owner.end(SIGTERM), 0);
    EXPECT_FALSE(fs::exists(found[1].str()));
}

} // namespace

#endif
