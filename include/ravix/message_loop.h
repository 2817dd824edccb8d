/*
 * The per-thread message queue of the Ravix platform layer
 * (libravix_platform.so). The driver's delivery timer and notification sink
 * post to the queue of the thread that registered a callback; that thread
 * must pump it for callbacks to run.
 */
#ifndef RAVIX_MESSAGE_LOOP_H
#define RAVIX_MESSAGE_LOOP_H

#if defined(RAVIX_BUILDING_PLATFORM)
#define RAVIX_LOOP_API __attribute__((visibility("default")))
#else
#define RAVIX_LOOP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* A descriptor that becomes readable when the calling thread's queue holds a
 * posted message or a due timer; watch it from any event loop. */
RAVIX_LOOP_API int ravix_message_fd(void);

/* Runs the calling thread's due timers and posted messages; returns how many
 * were dispatched. */
RAVIX_LOOP_API int ravix_pump_messages(void);

/* The calling thread's idle processing: the driver calls it while it waits
 * (connection pauses, pending stop) so the host keeps its windows alive.
 * A null hook removes it. */
RAVIX_LOOP_API void ravix_set_idle_hook(void (*hook)(void *ctx), void *ctx);

#ifdef __cplusplus
}
#endif

#endif /* RAVIX_MESSAGE_LOOP_H */
