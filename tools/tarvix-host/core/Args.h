// The arguments of one command, checked as its parser asks; a failed check throws BadInput.
#pragma once

#include <string>
#include <vector>

#include "Commands.h"
#include "ISensorController.h"

// Values a command will set, checked against the settings document once the controllers run.
struct ValueCheck {
    std::string command;
    std::vector<KeyVal> pairs;
    std::string where; // as in TypedCommand
};

// What checking needs to know about the library and the device.
struct CheckFacts {
    // Its parseSensorParameter decides which id lists the library takes; never initialised.
    ISensorController& idLists;
    // The user schemes; the next index is the factory set.
    u32 schemeSum;
    size_t channels;
    // Filled by the commands' parsers, emptied by the run's check.
    std::vector<ValueCheck> valueChecks;
    // --force: values go to the library whatever the settings documents allow.
    bool force = false;
};

class Args {
public:
    Args(const CommandRow& row, std::vector<std::string> words, CheckFacts& facts);

    const CommandRow& row() const { return m_row; }
    const CheckFacts& facts() const { return m_facts; }
    size_t count() const { return m_words.size(); }
    bool has(size_t i) const { return i < m_words.size(); }

    // The first argument, one of the row's subcommand words.
    std::string subcommand() const;
    // Argument i, which must be there; what names it in the message.
    const std::string& word(size_t i, const char* what) const;
    int32_t number(size_t i, const char* what) const;
    int32_t numberIn(size_t i, const char* what, int32_t low, int32_t high) const;
    // A key of the key-command table, by number or name.
    u32 key(size_t i) const;
    // An image-adjust command: a number, or a key name standing for its row's command.
    u32 command(size_t i) const;
    // The items of an id list "(a,b,...)", split by the library's own rule.
    std::vector<std::string> idItems(const std::string& text) const;
    // The keys of an id list of table keys.
    std::vector<u32> idList(const std::string& text) const;
    // The pairs of a strict pair text, whose values are checked before anything runs.
    std::vector<KeyVal> pairs(const std::string& text) const;
    // Values to be checked against the settings document before anything runs; label leads the
    // message of a refused one (the command's name when empty).
    void willSet(const std::vector<KeyVal>& pairs, const std::string& label = "") const;
    // No arguments after the first n.
    void atMost(size_t n) const;
    [[noreturn]] void fail(const std::string& what) const;

private:
    const CommandRow& m_row;
    std::vector<std::string> m_words;
    CheckFacts& m_facts;
};
