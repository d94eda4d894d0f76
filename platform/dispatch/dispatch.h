// Our stand-in for Grand Central Dispatch: the main queue (served by the main thread's run loop in its
// common modes), serial queues (each drained in order by one thread at a time) and one-time initialisation.
#pragma once

#include <functional>

typedef std::function<void()> dispatch_block_t;
typedef void (*dispatch_function_t)(void* context);

struct dispatch_queue_s;
struct dispatch_queue_attr_s;
typedef dispatch_queue_s* dispatch_queue_t;
typedef const dispatch_queue_attr_s* dispatch_queue_attr_t;

// Serial is the only kind there is.
inline constexpr dispatch_queue_attr_t DISPATCH_QUEUE_SERIAL = nullptr;
inline constexpr dispatch_queue_t DISPATCH_CURRENT_QUEUE_LABEL = nullptr;

// The queue whose blocks run on the main thread when its run loop runs in a common mode, in the order queued
// together with the run loop's other queued blocks (performSelectorOnMainThread:...).
dispatch_queue_t dispatch_get_main_queue();
// A new serial queue (the caller owns one reference; dispatch_release gives it back). Its blocks run one at a
// time, in the order queued, on a thread of the queue's own that ends when the queue is empty.
dispatch_queue_t dispatch_queue_create(const char* label, dispatch_queue_attr_t attr);
// The label given at creation ("" when none); DISPATCH_CURRENT_QUEUE_LABEL names the calling block's queue.
const char* dispatch_queue_get_label(dispatch_queue_t queue);
void dispatch_retain(dispatch_queue_t queue);
void dispatch_release(dispatch_queue_t queue);

// Queued blocks keep their queue alive until they have run.
void dispatch_async(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
// Runs the block on the queue and waits for it; an exception it throws is rethrown here. Waiting on the
// queue the caller runs on would never end: that stops the program with a report instead.
void dispatch_sync(dispatch_queue_t queue, dispatch_block_t block);
void dispatch_sync_f(dispatch_queue_t queue, void* context, dispatch_function_t work);

// Runs the block exactly once per predicate (a zero-initialised static or global); callers that arrive while
// it runs wait for it. When the block throws, the predicate is left unset and the exception passes on.
typedef long dispatch_once_t;
void dispatch_once(dispatch_once_t* predicate, dispatch_block_t block);
void dispatch_once_f(dispatch_once_t* predicate, void* context, dispatch_function_t function);
