// The registry of boards: 64 slots filled in call order, never emptied
// before Pub_Exit. The driver's threads read it without the lock: a slot is
// filled before the count that makes it visible is published.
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

bool RegisterBoard(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj);
// Destroys every board object and empties the registry (Pub_Exit).
void DeleteAllBoards();
