// tarvix-host attached to a running camera: the same results as a run of its own, one owner per
// device root, and clients that never hang on an owner that does not answer. The program runs
// as processes: a serve owner, and clients on the same root.
#include <gtest/gtest.h>

#ifdef TARVIX_ATTACH_EXE

#include <arpa/inet.h>
#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProgram[] = TARVIX_ATTACH_EXE;
constexpr char kSchemeZero[] = "/mnt/mtd/code/config_file/sensor0.cfg";
constexpr char kOwnerRecord[] = "/tarvix-host.owner";
constexpr int kExecFailed = 127;
constexpr int kBadInput = 2;
constexpr u32 kBrightness = 34;
// How long a test waits for an owner to start; it only guards against a hang.
constexpr auto kStartGuard = std::chrono::seconds(60);

using Env = std::map<std::string, std::string>;

struct Finished {
    int status = -1;
    std::string out;
    std::string err;
};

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

[[noreturn]] void execIn(const std::string& dir, const std::vector<std::string>& args, const Env& env)
{
    if (!dir.empty() && chdir(dir.c_str()) != 0)
        _exit(kExecFailed);
    for (const auto& [name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(kProgram)};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(kProgram, argv.data());
    _exit(kExecFailed);
}

// The program run to its end in dir, with input as its standard input.
Finished run(const std::string& dir, const std::vector<std::string>& args, const std::string& input = "",
             const Env& env = {})
{
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        execIn(dir, args, env);
    }
    close(in[0]);
    close(out[1]);
    close(err[1]);
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(in[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
        ADD_FAILURE() << "the script was not written whole";
    close(in[1]);
    Finished finished;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&finished.out, &finished.err};
    for (int open = 2; open > 0;) {
        if (poll(fds, 2, -1) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            char chunk[4096];
            const ssize_t n = fds[i].revents != 0 ? read(fds[i].fd, chunk, sizeof(chunk)) : -2;
            if (n > 0) {
                texts[i]->append(chunk, static_cast<size_t>(n));
            } else if (n != -2) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    finished.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return finished;
}

// tarvix-host serve on a root, read as it prints; ready once it prints where it serves.
class Owner {
public:
    explicit Owner(const std::string& root, const Env& env = {})
    {
        int out[2];
        if (pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        m_nPid = fork();
        if (m_nPid == 0) {
            dup2(out[1], STDOUT_FILENO);
            dup2(out[1], STDERR_FILENO);
            close(out[0]);
            close(out[1]);
            execIn("", {"--root", root, "serve", "--port", "0"}, env);
        }
        close(out[1]);
        m_reader = std::thread([this, fd = out[0]] { read(fd); });
    }
    ~Owner() { end(SIGKILL); }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    pid_t pid() const { return m_nPid; }
    // The port it serves on; -1 when it ended first.
    int port()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        static const std::regex url(R"(serve: http://[0-9.]+:(\d+)/)");
        std::smatch found;
        m_changed.wait_for(lock, kStartGuard, [&] { return m_bEnded || std::regex_search(m_output, found, url); });
        return found.empty() ? -1 : std::stoi(found[1].str());
    }
    // Sends the signal and waits for the end; the exit status, -1 for a signal's end.
    int end(int signal)
    {
        if (m_nPid <= 0)
            return m_nStatus;
        kill(m_nPid, signal);
        int status = 0;
        waitpid(m_nPid, &status, 0);
        m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_nPid = -1;
        m_reader.join();
        return m_nStatus;
    }
    std::string output()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_output;
    }

private:
    void read(int fd)
    {
        char chunk[4096];
        for (ssize_t n; (n = ::read(fd, chunk, sizeof(chunk))) > 0;) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_output.append(chunk, static_cast<size_t>(n));
            m_changed.notify_all();
        }
        close(fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnded = true;
        m_changed.notify_all();
    }

    pid_t m_nPid = -1;
    int m_nStatus = -1;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_output;
    bool m_bEnded = false;
    std::thread m_reader;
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

// Every case with a standalone form; each runs on a fresh root, once alone and once attached.
const Case kCases[] = {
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
    for (const Case& c : kCases) {
        const std::string shown = ::testing::PrintToString(c.args) + " script " + ::testing::PrintToString(c.script);
        DeviceRoot aloneRoot;
        TempDir aloneDir;
        const Finished alone = run(aloneDir.path(), rooted(aloneRoot, c.args), c.script);

        DeviceRoot ownedRoot;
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
    }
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
    std::vector<Step> order{cliSet, cliFlush, pageSet, pageSave};
    do {
        DeviceRoot root;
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
    } while (std::next_permutation(order.begin(), order.end()));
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
