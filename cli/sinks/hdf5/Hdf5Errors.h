// What the HDF5 library says when a call failed.
#pragma once

#include <hdf5.h>

#include <string>

namespace cli {

// The system's reason in the library's error stack ("No space left on
// device"), or its innermost description; the stack is cleared.
std::string ErrorStackText();

// The library's account of a failure kept through the calls that clean up
// after it (each call starts the account anew): made before the handles
// a function closes on its way out, so that it goes after them.
class CErrorsKept {
public:
    CErrorsKept() = default;
    CErrorsKept(const CErrorsKept&) = delete;
    CErrorsKept& operator=(const CErrorsKept&) = delete;
    ~CErrorsKept()
    {
        if (m_hStack >= 0) H5Eset_current_stack(m_hStack);
    }
    // Takes the account as it stands; false, for the caller's return.
    bool Fail()
    {
        if (m_hStack < 0) m_hStack = H5Eget_current_stack();
        return false;
    }

private:
    hid_t m_hStack = H5I_INVALID_HID;
};

}  // namespace cli
