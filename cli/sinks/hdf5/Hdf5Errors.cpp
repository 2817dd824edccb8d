/*
 * Walks the library's error stack from the outer call inwards, a callback leaving its best text in
 * the caller's string.
 */
#include "Hdf5Errors.h"

#include <hdf5.h>

namespace cli {

namespace {

herr_t WalkError(unsigned, const H5E_error2_t* pErr, void* pCtx)
{
    auto* p = static_cast<std::string*>(pCtx);
    const std::string s = pErr->desc ? pErr->desc : "";
    const std::size_t n = s.find("error message = '");
    if (n != std::string::npos) {
        // The searched text is 17 characters long, so the reason starts at n + 17.
        const std::size_t e = s.find('\'', n + 17);
        *p = s.substr(n + 17, e == std::string::npos ? std::string::npos : e - n - 17);
        return 1;
    }
    // A leading "!" marks a mere description, which each deeper entry replaces.
    if (p->empty() || p->rfind("!", 0) == 0) *p = "!" + s;
    return 0;
}

}  // namespace

std::string ErrorStackText()
{
    std::string s;
    H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, &WalkError, &s);
    H5Eclear2(H5E_DEFAULT);
    if (s.rfind("!", 0) == 0) s.erase(0, 1);
    return s.empty() ? "the HDF5 library failed" : s;
}

}  // namespace cli
