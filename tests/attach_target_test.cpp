// The front program's reading of a command line: which root a call goes to, and which runs it
// leaves to the program proper. Its reading must agree with the option reader's wherever that one
// takes the options, or a call would go to another root's camera.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AttachTarget.h"
#include "BadInput.h"
#include "ProgramOptions.h"
#include "TestSupport.h"

namespace {

using Arguments = std::vector<std::string>;

constexpr char kDefault[] = "<default>";

class AttachTargetTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("TARVIX_HOST_HOME", m_home.path().c_str(), 1); }
    void TearDown() override { ::unsetenv("TARVIX_HOST_HOME"); }

    std::string defaultRoot() const { return m_home.path() + "/device"; }
    // kDefault stands for the default root.
    std::string expanded(const std::string& root) const { return root == kDefault ? defaultRoot() : root; }

    DeviceRoot m_home{false};
};

struct CallCase {
    Arguments arguments;
    const char* root;
};

// Command lines that are calls: the root each goes to.
const CallCase kCalls[] = {
    {{"get", "brightness"}, kDefault},
    {{"--root", "/r", "get", "brightness"}, "/r"},
    {{"--root=/r", "set", "brightness", "33"}, "/r"},
    {{"--json", "--root", "/r", "list"}, "/r"},
    {{"--root", "/a", "--root", "/b", "flush"}, "/b"},
    // A valued option's value is not an option, even when it looks like one.
    {{"--model", "--root", "get", "brightness"}, kDefault},
    {{"--console", "-h", "--root", "/r", "get"}, "/r"},
    {{"--detail=x", "--channel", "1", "--root", "/r", "day"}, "/r"},
    // The words after the options are not read as options.
    {{"--root", "/r", "get", "--help"}, "/r"},
    {{"--root", "/r", "set", "--version"}, "/r"},
    // Options the reader refuses go to the camera, whose reader refuses them as it does alone.
    {{"--bogus", "get", "brightness"}, kDefault},
    {{"--json=1", "--root", "/r", "get"}, "/r"},
};

// Command lines the program proper runs itself.
const Arguments kNotCalls[] = {
    {},
    {"--root", "/r"},
    {"--help"},
    {"-h", "get", "brightness"},
    {"--root", "/r", "--version", "get"},
    {"--man"},
    {"demo"},
    {"--root", "/r", "init-root", "/x"},
    {"init-root", "/x"},
    {"--root", "/r", "serve", "--port", "0"},
    {"--root", "/r", "set", "brightness", "3", "serve"},
    {"--root"},                 // its value missing
    {"--root", "", "get"},      // an empty root
    {"--root=", "get"},
};

TEST_F(AttachTargetTest, FindsTheRootOfACall)
{
    for (const CallCase& call : kCalls) {
        const std::optional<std::string> root = callRootOf(call.arguments);
        ASSERT_TRUE(root.has_value()) << ::testing::PrintToString(call.arguments);
        EXPECT_EQ(*root, expanded(call.root)) << ::testing::PrintToString(call.arguments);
    }
}

TEST_F(AttachTargetTest, LeavesEveryOtherRunToTheProgramProper)
{
    for (const Arguments& arguments : kNotCalls)
        EXPECT_FALSE(callRootOf(arguments).has_value()) << ::testing::PrintToString(arguments);
}

// Wherever the option reader takes a call's options, both name the same root and the same words.
TEST_F(AttachTargetTest, AgreesWithTheOptionReader)
{
    for (const CallCase& call : kCalls) {
        try {
            const Options options = parseOptions(call.arguments);
            EXPECT_EQ(options.root.empty() ? defaultRoot() : options.root, *callRootOf(call.arguments))
                << ::testing::PrintToString(call.arguments);
            EXPECT_FALSE(options.help || options.version || options.man);
        } catch (const BadInput&) {
            // Refused by the reader: the camera's reader says so, whichever root it is on.
        }
    }
}

TEST_F(AttachTargetTest, WithoutAHomeADefaultRootCallIsTheProgramPropers)
{
    ::unsetenv("TARVIX_HOST_HOME");
    const char* home = std::getenv("HOME");
    const std::string saved = home != nullptr ? home : "";
    ::unsetenv("HOME");
    EXPECT_FALSE(callRootOf({"get", "brightness"}).has_value());
    EXPECT_EQ(callRootOf({"--root", "/r", "get", "brightness"}), std::optional<std::string>("/r"));
    if (home != nullptr)
        ::setenv("HOME", saved.c_str(), 1);
}

} // namespace
