// The table of registered boards: 64 slots filled in call order, never
// emptied before Pub_Exit. The registry (interface/) alone writes it, under
// its lock; the driver's threads read it without one: a slot is filled
// before the count that makes it visible is published.
#pragma once

#include "ravix/ravix.h"

#include <atomic>
#include <cstdint>

class CRavixSocket;

extern std::atomic<CRavixSocket*> g_BoardTable[MAX_BOARDS];
extern std::atomic<uint32_t> g_nBoardCount;

// The board of the record's lBoardIndex, or null for an index outside the
// filled slots.
CRavixSocket* BoardOf(const SSCAN_OBJ* pScanObj);
CRavixSocket* BoardAt(uint32_t ulIndex);
uint32_t BoardCount();
