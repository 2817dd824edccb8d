// One object of the HDF5 library held open: a move-only owner of its id
// that closes it with the call of its kind when it goes, or when Close
// asks for the library's answer (a file's close on a full disk can fail).
// Where one object must close before another (a file's datasets before
// the file), the owner of the later one is declared first.
#pragma once

#include <hdf5.h>

namespace cli {

template <herr_t (*CLOSE)(hid_t)>
class CHdf5Handle {
public:
    CHdf5Handle() = default;
    explicit CHdf5Handle(hid_t hId) : m_hId(hId) {}
    ~CHdf5Handle() { Close(); }
    CHdf5Handle(const CHdf5Handle&) = delete;
    CHdf5Handle& operator=(const CHdf5Handle&) = delete;
    CHdf5Handle(CHdf5Handle&& other) noexcept : m_hId(other.Release()) {}
    CHdf5Handle& operator=(CHdf5Handle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_hId = other.Release();
        }
        return *this;
    }

    hid_t Get() const { return m_hId; }
    // Whether the library gave an object (its calls answer a negative id
    // when they fail).
    bool Valid() const { return m_hId >= 0; }
    // The id, no longer closed here.
    hid_t Release()
    {
        const hid_t hId = m_hId;
        m_hId = H5I_INVALID_HID;
        return hId;
    }
    // Closes the object now; false when the library failed to.
    bool Close()
    {
        if (m_hId < 0) return true;
        const herr_t nRc = CLOSE(Release());
        return nRc >= 0;
    }

private:
    hid_t m_hId = H5I_INVALID_HID;
};

using CFileHandle = CHdf5Handle<&H5Fclose>;
using CGroupHandle = CHdf5Handle<&H5Gclose>;
using CDatasetHandle = CHdf5Handle<&H5Dclose>;
using CSpaceHandle = CHdf5Handle<&H5Sclose>;
using CTypeHandle = CHdf5Handle<&H5Tclose>;
using CAttributeHandle = CHdf5Handle<&H5Aclose>;
using CPropertyList = CHdf5Handle<&H5Pclose>;

}  // namespace cli
