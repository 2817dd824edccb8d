// Recordings of ravix scan read back with the HDF5 C library: datasets into
// vectors, attributes as text or numbers.
#pragma once

#include <hdf5.h>

#include <cstdint>
#include <string>
#include <vector>

namespace clitest {

class CH5 {
public:
    // bSwmr: the way a reader follows a file still (or last) written.
    explicit CH5(const std::string& strPath, bool bSwmr = false)
    {
        H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
        m_h = H5Fopen(strPath.c_str(), bSwmr ? H5F_ACC_RDONLY | H5F_ACC_SWMR_READ : H5F_ACC_RDONLY, H5P_DEFAULT);
    }
    ~CH5()
    {
        if (m_h >= 0) H5Fclose(m_h);
    }
    CH5(const CH5&) = delete;
    CH5& operator=(const CH5&) = delete;
    bool Open() const { return m_h >= 0; }

    std::vector<std::string> Groups() const
    {
        std::vector<std::string> v;
        H5Literate(m_h, H5_INDEX_NAME, H5_ITER_INC, nullptr,
                    [](hid_t, const char* psz, const H5L_info_t*, void* p) -> herr_t {
                        static_cast<std::vector<std::string>*>(p)->push_back(psz);
                        return 0;
                    },
                    &v);
        return v;
    }
    // Rows, and columns for a two-dimensional set (1 otherwise).
    template <class T>
    std::vector<T> Read(const std::string& strSet, hid_t hMemType, std::size_t* pColumns = nullptr) const
    {
        std::vector<T> v;
        const hid_t hSet = H5Dopen2(m_h, strSet.c_str(), H5P_DEFAULT);
        if (hSet < 0) return v;
        const hid_t hSpace = H5Dget_space(hSet);
        hsize_t dims[2] = {0, 1};
        const int nRank = H5Sget_simple_extent_dims(hSpace, dims, nullptr);
        if (nRank == 1) dims[1] = 1;
        if (pColumns) *pColumns = static_cast<std::size_t>(dims[1]);
        v.resize(static_cast<std::size_t>(dims[0] * dims[1]));
        if (!v.empty()) H5Dread(hSet, hMemType, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
        H5Sclose(hSpace);
        H5Dclose(hSet);
        return v;
    }
    std::vector<uint64_t> Scans(const std::string& strGroup) const
    {
        return Read<uint64_t>(strGroup + "/scan", H5T_NATIVE_UINT64);
    }
    struct SGap {
        uint64_t ullRow;
        int64_t llLost, llResumed;
    };
    std::vector<SGap> Gaps(const std::string& strGroup) const
    {
        const hid_t t = H5Tcreate(H5T_COMPOUND, sizeof(SGap));
        H5Tinsert(t, "row", HOFFSET(SGap, ullRow), H5T_NATIVE_UINT64);
        H5Tinsert(t, "lost", HOFFSET(SGap, llLost), H5T_NATIVE_INT64);
        H5Tinsert(t, "resumed", HOFFSET(SGap, llResumed), H5T_NATIVE_INT64);
        std::vector<SGap> v = Read<SGap>(strGroup + "/gaps", t);
        H5Tclose(t);
        return v;
    }

    // The volts as a reader of the file's packing gets them: counts times
    // scale_factor plus add_offset, or float64 volts as stored.
    std::vector<double> Volts(const std::string& strGroup, std::size_t* pColumns = nullptr) const
    {
        const std::string strSet = strGroup + "/volts";
        if (!HasAttr(strSet, "scale_factor")) return Read<double>(strSet, H5T_NATIVE_DOUBLE, pColumns);
        const double fScale = Number(strSet, "scale_factor"), fOffset = Number(strSet, "add_offset");
        std::vector<double> v;
        for (const int32_t l : Read<int32_t>(strSet, H5T_NATIVE_INT32, pColumns))
            v.push_back(static_cast<double>(l) * fScale + fOffset);
        return v;
    }
    struct SSegment {
        uint64_t ullRow, ullScan;
        int64_t llStart;
        double fPeriod;
    };
    std::vector<SSegment> Segments(const std::string& strGroup) const
    {
        const hid_t t = H5Tcreate(H5T_COMPOUND, sizeof(SSegment));
        H5Tinsert(t, "row", HOFFSET(SSegment, ullRow), H5T_NATIVE_UINT64);
        H5Tinsert(t, "scan", HOFFSET(SSegment, ullScan), H5T_NATIVE_UINT64);
        H5Tinsert(t, "start", HOFFSET(SSegment, llStart), H5T_NATIVE_INT64);
        H5Tinsert(t, "period", HOFFSET(SSegment, fPeriod), H5T_NATIVE_DOUBLE);
        std::vector<SSegment> v = Read<SSegment>(strGroup + "/segments", t);
        H5Tclose(t);
        return v;
    }
    struct SArrival {
        uint64_t ullRow;
        int64_t llTime;
    };
    std::vector<SArrival> Arrivals(const std::string& strGroup) const
    {
        const hid_t t = H5Tcreate(H5T_COMPOUND, sizeof(SArrival));
        H5Tinsert(t, "row", HOFFSET(SArrival, ullRow), H5T_NATIVE_UINT64);
        H5Tinsert(t, "time", HOFFSET(SArrival, llTime), H5T_NATIVE_INT64);
        std::vector<SArrival> v = Read<SArrival>(strGroup + "/arrivals", t);
        H5Tclose(t);
        return v;
    }

    bool HasAttr(const std::string& strObj, const std::string& strName) const
    {
        return H5Aexists_by_name(m_h, strObj.c_str(), strName.c_str(), H5P_DEFAULT) > 0;
    }
    std::string Text(const std::string& strObj, const std::string& strName) const
    {
        std::string s;
        const hid_t hAttr = H5Aopen_by_name(m_h, strObj.c_str(), strName.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (hAttr < 0) return "(none)";
        // Variable-length text, or fixed-length (written over in place at the end).
        const hid_t hStored = H5Aget_type(hAttr);
        if (H5Tis_variable_str(hStored) > 0) {
            const hid_t t = H5Tcopy(H5T_C_S1);
            H5Tset_size(t, H5T_VARIABLE);
            H5Tset_cset(t, H5T_CSET_UTF8);
            char* psz = nullptr;
            if (H5Aread(hAttr, t, &psz) >= 0 && psz) s = psz;
            if (psz) H5free_memory(psz);
            H5Tclose(t);
        } else {
            std::vector<char> v(H5Tget_size(hStored) + 1, '\0');
            if (H5Aread(hAttr, hStored, v.data()) >= 0) s = v.data();
        }
        H5Tclose(hStored);
        H5Aclose(hAttr);
        return s;
    }
    std::vector<std::string> Texts(const std::string& strObj, const std::string& strName) const
    {
        std::vector<std::string> v;
        const hid_t hAttr = H5Aopen_by_name(m_h, strObj.c_str(), strName.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (hAttr < 0) return v;
        const hid_t hSpace = H5Aget_space(hAttr);
        std::vector<char*> vp(static_cast<std::size_t>(H5Sget_simple_extent_npoints(hSpace)), nullptr);
        const hid_t t = H5Tcopy(H5T_C_S1);
        H5Tset_size(t, H5T_VARIABLE);
        H5Tset_cset(t, H5T_CSET_UTF8);
        if (H5Aread(hAttr, t, vp.data()) >= 0)
            for (char* p : vp) {
                v.push_back(p ? p : "");
                if (p) H5free_memory(p);
            }
        H5Tclose(t);
        H5Sclose(hSpace);
        H5Aclose(hAttr);
        return v;
    }
    double Number(const std::string& strObj, const std::string& strName) const
    {
        double f = -1.0;
        const hid_t hAttr = H5Aopen_by_name(m_h, strObj.c_str(), strName.c_str(), H5P_DEFAULT, H5P_DEFAULT);
        if (hAttr < 0) return f;
        H5Aread(hAttr, H5T_NATIVE_DOUBLE, &f);
        H5Aclose(hAttr);
        return f;
    }

private:
    hid_t m_h = -1;
};

}  // namespace clitest
