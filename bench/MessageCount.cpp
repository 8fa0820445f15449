// Counting an operation's diagnostics messages by the escape sequences of their console text.
#include "MessageCount.h"

#include <string>

namespace {

// Every class is written from this level on, and a failed check does not stop the process.
constexpr char kAllMessagesSign[] = "7\n0\n";
// Every message, of any class, writes three escape sequences: the two of its colour prefix and
// the reset after its text; the texts themselves hold none.
constexpr char kEscapeStart[] = "\x1b[";
constexpr int kEscapesPerMessage = 3;

int occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

} // namespace

int messagesOf(const DeviceRoot& root, const std::function<void()>& op)
{
    root.setDebugSign(kAllMessagesSign);
    std::string text;
    {
        StdoutCapture capture;
        op();
        text = capture.text();
    }
    root.removeDebugSign();
    return occurrences(text, kEscapeStart) / kEscapesPerMessage;
}
