// Argument checks with messages that name the command and show its usage.
#include "Args.h"

#include "BadInput.h"
#include "KeyNames.h"
#include "TextReader.h"
#include "ShownText.h"

// Checks a command's words on demand: a parser asks for each argument by position and type, and
// whatever does not fit ends in a BadInput that names the command. The typed getters build on
// word(), which refuses a missing argument, so they may index the words directly afterwards.
// Values to be set are not judged here but queued in the shared facts for a later check. The row
// and the facts are held by reference and must outlive this object.
Args::Args(const CommandRow& row, std::vector<std::string> words, CheckFacts& facts)
    : m_row(row), m_words(std::move(words)), m_facts(facts)
{
}

std::string Args::subcommand() const
{
    const std::string& first = word(0, "what to do");
    if (!isSubcommand(m_row, first))
        fail(quoted(first) + " is not one of " + m_row.subcommands);
    return first;
}

const std::string& Args::word(size_t i, const char* what) const
{
    // fail() does not return, so the index below is in range. The reference handed out points into
    // this object; an action that runs later needs its own copy.
    if (!has(i))
        fail(std::string("missing ") + what);
    return m_words[i];
}

int32_t Args::number(size_t i, const char* what) const
{
    int32_t value = 0;
    // word() runs first and throws when the argument is missing, which is what makes m_words[i] in
    // the message valid.
    if (!parseInt(word(i, what), value))
        fail(quoted(m_words[i]) + " is not a number (" + what + ")");
    return value;
}

int32_t Args::numberIn(size_t i, const char* what, int32_t low, int32_t high) const
{
    const int32_t value = number(i, what);
    if (value < low || value > high)
        fail(std::string(what) + " " + std::to_string(value) + " is outside " + std::to_string(low) + " to " +
             std::to_string(high));
    return value;
}

u32 Args::key(size_t i) const
{
    const KeyRow* row = findKey(word(i, "key"));
    if (row == nullptr)
        throw BadInput{std::string(m_row.name) + ": no key " + quoted(m_words[i]),
                       "a key number or name (keys lists them)"};
    return row->key;
}

u32 Args::command(size_t i) const
{
    int32_t number = 0;
    // A number is tried first and taken as the command itself, without a look at the key table. So
    // "34" means command 34, while a key's name means the command in that key's row.
    if (parseInt(word(i, "command"), number))
        return static_cast<u32>(number);
    const KeyRow* row = findKey(m_words[i]);
    if (row == nullptr)
        throw BadInput{std::string(m_row.name) + ": " + quoted(m_words[i]) + " is neither a command number nor a key name",
                       "a number or a key name (keys lists them)"};
    return row->command;
}

std::vector<std::string> Args::idItems(const std::string& text) const
{
    std::vector<std::string> items;
    if (!m_facts.idLists.parseSensorParameter(text, items))
        fail("the library refuses the id list " + quoted(text));
    return items;
}

std::vector<u32> Args::idList(const std::string& text) const
{
    const IdList list = readIdList(m_facts.idLists, text);
    if (list.problem)
        fail(*list.problem);
    return list.keys;
}

std::vector<KeyVal> Args::pairs(const std::string& text) const
{
    const PairText read = readPairText(text);
    if (read.problem)
        fail(*read.problem);
    // Queues the pairs as part of reading them, so a parser that uses this method needs no willSet
    // call of its own.
    willSet(read.pairs);
    return read.pairs;
}

void Args::willSet(const std::vector<KeyVal>& pairs, const std::string& label) const
{
    // Possible in a const method because m_facts is a reference: the list belongs to the caller
    // and is shared by the commands checked with the same facts.
    m_facts.valueChecks.push_back({label.empty() ? std::string(m_row.name) : label, pairs, ""});
}

void Args::atMost(size_t n) const
{
    // Index n is the first word too many: atMost(1) with two words names m_words[1].
    if (m_words.size() > n)
        fail("unexpected " + quoted(m_words[n]));
}

void Args::fail(const std::string& what) const
{
    throw BadInput{std::string(m_row.name) + ": " + what, usageOf(m_row)};
}
