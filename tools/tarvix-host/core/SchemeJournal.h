// Several scheme files changed all together or not at all. The library saves one scheme at a
// time, each file whole; a change of several (an import) first keeps copies of them under a
// journal, marked as begun once the copies are safe. A run killed before the mark is removed
// leaves the mark, and the next start puts the copies back: the files are all as before, or,
// once the mark is gone, all new.
#pragma once

#include <string>
#include <vector>

class SchemeJournal {
public:
    // files: device paths (under the device root) of the files about to change. Keeps their
    // copies (a missing file is kept as missing) and sets the mark; begun() tells whether it could.
    explicit SchemeJournal(const std::vector<std::string>& files);
    // A journal neither committed nor rolled back is rolled back.
    ~SchemeJournal();
    SchemeJournal(const SchemeJournal&) = delete;
    SchemeJournal& operator=(const SchemeJournal&) = delete;

    bool begun() const { return m_bBegun; }
    // The new files stay: the mark goes first, then the copies.
    void commit();
    // Puts the copies back; false when one could not be.
    bool rollBack();

private:
    bool m_bBegun = false;
};

enum class Recovery { Nothing, PutBack, Failed };

// At start, before the library reads its files: puts back the copies of a journal whose mark
// is there, and clears whatever a journal left. Failed when a copy could not be put back.
Recovery recoverSchemeFiles();
