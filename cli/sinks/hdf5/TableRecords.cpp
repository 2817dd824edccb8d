/*
 * Builds the HDF5 compound types for the gap, segment and arrival tables. Sizes and offsets come
 * from the in-memory structs while the members are fixed little-endian types, so a struct and its
 * type must change together.
 */
#include "TableRecords.h"

namespace cli {

STableTypes MakeTableTypes()
{
    STableTypes t;
    // The size is the whole struct's, padding included; H5Tinsert refuses a member that reaches
    // past it.
    t.hGap = CTypeHandle(H5Tcreate(H5T_COMPOUND, sizeof(SGapRecord)));
    H5Tinsert(t.hGap.Get(), "row", HOFFSET(SGapRecord, ullRow), H5T_STD_U64LE);
    H5Tinsert(t.hGap.Get(), "lost", HOFFSET(SGapRecord, llLost), H5T_STD_I64LE);
    H5Tinsert(t.hGap.Get(), "resumed", HOFFSET(SGapRecord, llResumed), H5T_STD_I64LE);
    t.hSegment = CTypeHandle(H5Tcreate(H5T_COMPOUND, sizeof(SSegmentRecord)));
    H5Tinsert(t.hSegment.Get(), "row", HOFFSET(SSegmentRecord, ullRow), H5T_STD_U64LE);
    H5Tinsert(t.hSegment.Get(), "scan", HOFFSET(SSegmentRecord, ullScan), H5T_STD_U64LE);
    H5Tinsert(t.hSegment.Get(), "start", HOFFSET(SSegmentRecord, llStart), H5T_STD_I64LE);
    H5Tinsert(t.hSegment.Get(), "period", HOFFSET(SSegmentRecord, fPeriod), H5T_IEEE_F64LE);
    t.hArrival = CTypeHandle(H5Tcreate(H5T_COMPOUND, sizeof(SArrivalRecord)));
    H5Tinsert(t.hArrival.Get(), "row", HOFFSET(SArrivalRecord, ullRow), H5T_STD_U64LE);
    H5Tinsert(t.hArrival.Get(), "time", HOFFSET(SArrivalRecord, llTime), H5T_STD_I64LE);
    return t;
}

}  // namespace cli
