// Files that follow one another on a long run: when the next one starts
// (--rotate 1h, --rotate 512MB), how it is named ({seq}), and which old
// ones go (--keep N). Pure functions.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct SRotation {
    std::optional<double> optSeconds;   // a new file after this long
    std::optional<uint64_t> optBytes;   // a new file once this many bytes are written
    unsigned nKeep = 0;                 // 0: every file stays
    bool Rotates() const { return optSeconds || optBytes; }
};

// "90s", "30m", "1h", "2d" or "512MB", "64KB", "1GB", "2TB" (KB, MB, GB,
// TB count thousands; KiB, MiB, GiB, TiB 1024s); false with the reason in
// words, its limits written in units it takes.
bool ParseRotation(const std::string& str, SRotation& rot, std::string& strError);

bool NamesSequence(const std::string& strPattern);
// A pattern that rotates without "{seq}" takes "-{seq}" before its extension.
std::string WithSequence(const std::string& strPattern);
// "{seq}" stands for the file's number, four digits at least: 0001, 0002, ...
std::string ExpandSequence(const std::string& strPattern, unsigned nSeq);

// The files to delete so that at most nKeep stay, oldest first; they are
// taken off vFiles (oldest at the front).
std::vector<std::string> FilesBeyondKeep(std::deque<std::string>& vFiles, unsigned nKeep);

}  // namespace cli
