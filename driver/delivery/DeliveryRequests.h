// The callback deliveries' set-up and end, for the exports.
#pragma once

// Pub_SetCallBackFunc's part, for a board in event-thread mode or not: the
// notification sink, or the thread timer's home, each set up once on the
// calling thread. The board's own mode decides, so that a board in the
// "Callback" mode still gets its timer when another board has started the
// event thread.
void StartCallbackDelivery(bool bEventThreadBoard);
// Pub_Exit: timer killed, sink destroyed.
void StopDeliveryTimerAndSink();
