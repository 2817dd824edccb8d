// The registry of boards: Pub_PtrTransfer fills the next slot of the board
// table, Pub_Exit empties it.
#pragma once

#include "link/BoardTable.h"
#include "ravix/ravix.h"

bool RegisterBoard(SSCAN_VOLTS_BUFF* pScanVoltsBuff, SSCAN_OBJ* pScanObj);
// Destroys every board object and empties the table (Pub_Exit).
void DeleteAllBoards();
