// The 50 ms thread timer of the "Callback" mode, on the application's
// thread that set the callbacks: each firing reads the sockets of the
// "Callback" boards that have a scan.
#pragma once

// Pub_SetCallBackFunc's part for a board outside the event-thread mode: the
// calling thread becomes the timer's home, once.
void StartCallbackTimer();
// A scan of a "Callback" board has started, on any thread: the timer runs
// from now on. It stops by itself once no such board has a scan to read,
// so idle boards wake nobody.
void ArmCallbackTimer();
// Pub_Exit: the timer killed. It can only be killed on the thread that
// started it; called elsewhere, the timer ends itself at its next firing.
void StopCallbackTimer();
