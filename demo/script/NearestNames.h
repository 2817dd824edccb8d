// The names a script most likely meant when the one it wrote names no
// control: compared without letter case, blanks, ampersands and other marks,
// a name that equals, holds or sits inside the written one comes first, then
// those a few letters apart.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

struct NameCandidate {
    std::string szName;    // as a script writes it (NAME or WINDOW.NAME)
    std::string szCaption; // what it reads, without its &; may be empty
};

// Letters and digits only, in lower case: "&Start Scan" -> "startscan".
std::string NameKey(std::string_view text);

// Insertions, deletions and changes of one character that turn a into b.
size_t EditDistance(std::string_view a, std::string_view b);

// Indexes into candidates of the nearest ones to wanted (matched against the
// name and the caption), best first, at most nMax; none when nothing is near.
std::vector<size_t> NearestNames(std::string_view wanted, const std::vector<NameCandidate> &candidates,
                                 size_t nMax = 3);

// " ; did you mean A (\"Caption\"), B or C?" for those candidates, or "" when none.
std::string DidYouMean(const std::vector<NameCandidate> &candidates, const std::vector<size_t> &nearest);

} // namespace demo
