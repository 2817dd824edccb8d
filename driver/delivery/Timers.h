// The callback deliveries that run on the application's thread: the 50 ms
// thread timer of the "Callback" mode and the hidden notification sink of
// the event-thread callback mode.
#pragma once

class CRavixSocket;

// Pub_SetCallBackFunc's part: the sink when the event thread runs, else the
// thread timer, each created once on the calling thread.
void StartCallbackDelivery();
// Pub_Exit: timer killed, sink destroyed.
void StopDeliveryTimerAndSink();
