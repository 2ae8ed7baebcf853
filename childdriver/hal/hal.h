/* The HAL of the FireWire child driver: the flat layer between the camera
 * objects and the FireWire bus.
 *
 * - Housekeeping: HAL_Open and HAL_Close run the FireWire driver switcher
 *   "Tolvane" when the driver is loaded and released.
 * - Camera access: every camera call takes a HALCamera record and goes to the
 *   transport its `transport` word names (hal_transport.h).
 * - Operating-system primitives for the camera layer: threads, semaphores used
 *   as locks, auto-reset conditions, an error text and a free function.
 *
 * Every function returns a HAL status, 0 for success, unless said otherwise.
 */
#ifndef ORVA_CHILDDRIVER_HAL_H
#define ORVA_CHILDDRIVER_HAL_H

#include <stdint.h>

#include "childdriver/orva_api.h"

typedef uint32_t HALStatus;

/* HAL statuses of the HAL itself and of both transports. The kernel-driver
 * transport adds one code per failed driver request (18, 19, 24 to 29, 31). */
enum {
    HAL_OK = 0,
    HAL_ERR_TRANSFER = 6,          /* an asynchronous register read or write failed */
    HAL_ERR_CONNECT = 17,          /* enumerating the bus or connecting the camera failed */
    HAL_ERR_THREAD_TERMINATE = 23, /* a thread could not be ended */
    HAL_ERR_REQUEUE = 28,          /* a receive request could not be queued again, or no memory */
    HAL_ERR_QUEUE = 30,            /* the receive requests could not be queued at stream start */
    HAL_ERR_SEMAPHORE = 32,        /* a semaphore wait failed */
    HAL_ERR_CONDITION = 33,        /* a condition wait, signal or destroy failed */
    HAL_ERR_IN_USE = 37,           /* another process has the camera */
    HAL_ERR_NO_SPEED = 38          /* no usable bus speed to the camera */
};

/* Values of HALCamera.transport. */
enum { HAL_TRANSPORT_KERNEL_DRIVER = 0, HAL_TRANSPORT_FIREAPI = 1 };

/* The camera descriptor: produced by HAL_CameraGetList, copied by value into
 * each camera object. */
typedef struct HALCamera {
    uint32_t index;          /* position in the listing that produced the record */
    uint32_t transport;      /* HAL_TRANSPORT_...; any other value: calls do nothing */
    uint32_t inUseElsewhere; /* low byte: 1 when another process had the camera at listing */
    uint32_t modelWord;      /* model register quadlet; the model code is its upper 16 bits */
    uint32_t slotBytes;      /* bytes of one isochronous packet slot */
    void* transportState;    /* the transport's connection record, owned by the HAL */
} HALCamera;

/* The frame descriptor of the stream assembler. */
struct tStFrameInfo;

/* Callbacks handed to HAL_CameraConnect, each called with the user pointer:
 * 1 frame to fill and 2 new frame give a descriptor (or null); 3 frame arrived,
 * 4 overrun and 5 camera removed only notify. */
typedef struct tStFrameInfo* (*HAL_FrameCallback)(void* user);
typedef void (*HAL_NotifyCallback)(void* user);
/* Receives camera writes into a host address window. */
typedef void (*HAL_AsyncWriteCallback)(const uint8_t* bytes, uint32_t length);

/* ---- Housekeeping -------------------------------------------------------- */

/* Runs the switcher's load check and, when it asks for it, the load. */
ORVA_EXPORT void HAL_Open(void);
/* Ends the transports' bus use, then runs the switcher's unload check and
 * unload when this process had the last camera, no process has one and
 * "FireWireDriverMode" is not 1. */
ORVA_EXPORT void HAL_Close(void);
/* The system's text for the calling thread's last error (neither argument is
 * read). The text stays valid until the thread's next call; nothing to free. */
ORVA_EXPORT const char* HAL_ErrorMessage(HALStatus status, uint32_t reserved);
/* Frees memory the HAL handed out (the array of HAL_CameraGetList). */
ORVA_EXPORT HALStatus HAL_MemoryFree(void* memory);

/* ---- Camera calls ------------------------------------------------------- */

ORVA_EXPORT HALStatus HAL_CameraGetList(HALCamera** list, uint32_t modelAddress,
                                        uint32_t altModelAddress, uint32_t maxCount,
                                        uint32_t* count);
ORVA_EXPORT HALStatus HAL_CameraConnect(HALCamera* camera, uint16_t payloadBytes,
                                        HAL_FrameCallback frameToFill, HAL_FrameCallback newFrame,
                                        HAL_NotifyCallback frameArrived, HAL_NotifyCallback overrun,
                                        HAL_NotifyCallback cameraRemoved, void* user);
ORVA_EXPORT HALStatus HAL_CameraDisconnect(HALCamera* camera);
ORVA_EXPORT HALStatus HAL_CameraWriteData(HALCamera camera, uint32_t address,
                                          const uint32_t* quadlets, uint32_t count);
ORVA_EXPORT HALStatus HAL_CameraReadData(HALCamera camera, uint32_t address, uint32_t* quadlets,
                                         uint32_t count);
ORVA_EXPORT HALStatus HAL_CameraStartStreaming(HALCamera camera, uint32_t streamControlAddress,
                                               uint16_t streamingVersion, void* user);
ORVA_EXPORT HALStatus HAL_CameraStopStreaming(HALCamera camera, uint32_t streamControlAddress);
ORVA_EXPORT HALStatus HAL_CameraWaitingForFrame(HALCamera camera);
ORVA_EXPORT HALStatus HAL_CameraStopWaitingForFrame(HALCamera camera);
ORVA_EXPORT HALStatus HAL_CameraFastestPacketSizeSupported(HALCamera camera, uint16_t* bytes);
ORVA_EXPORT HALStatus HAL_CameraConnectionSpeed(HALCamera camera, uint16_t* megabits);
ORVA_EXPORT HALStatus HAL_CameraReallocateBandwidth(HALCamera* camera, uint16_t payloadBytes,
                                                    uint16_t isochTag);
ORVA_EXPORT HALStatus HAL_CameraRegisterAsyncWriteCallback(HALCamera* camera, uint32_t hostAddress,
                                                           uint32_t quadlets,
                                                           HAL_AsyncWriteCallback callback);

/* ---- Threads -------------------------------------------------------------- */

typedef int (*HAL_ThreadRoutine)(void* argument);
typedef struct HALThread HALThread;

/* HAL_ThreadCleanup takes this as "no time-out". */
#define HAL_INFINITE 0xFFFFFFFFu

ORVA_EXPORT HALStatus HAL_ThreadCreate(HAL_ThreadRoutine routine, void* argument,
                                       HALThread** thread);
ORVA_EXPORT HALStatus HAL_ThreadCleanup(HALThread* thread, uint32_t milliseconds);
ORVA_EXPORT HALStatus HAL_ThreadTerminate(HALThread* thread);

/* ---- Semaphores (count 1, maximum 100: used as locks) -------------------- */

typedef struct HALSemaphore HALSemaphore;

ORVA_EXPORT HALStatus HAL_SemaphoreCreate(HALSemaphore** holder);
ORVA_EXPORT HALStatus HAL_SemaphoreWait(HALSemaphore* holder);
ORVA_EXPORT HALStatus HAL_SemaphoreSignal(HALSemaphore* holder);
ORVA_EXPORT HALStatus HAL_SemaphoreDestroy(HALSemaphore** holder);

/* ---- Conditions (auto-reset events; the reserved word is ignored) -------- */

typedef struct HALCondition HALCondition;

ORVA_EXPORT HALStatus HAL_ConditionCreate(HALCondition** holder);
ORVA_EXPORT HALStatus HAL_ConditionWait(HALCondition* holder, uint32_t reserved);
ORVA_EXPORT HALStatus HAL_ConditionTimedWait(HALCondition* holder, uint32_t reserved,
                                             uint64_t timeoutNanos);
ORVA_EXPORT HALStatus HAL_ConditionReset(HALCondition* holder, uint32_t reserved);
ORVA_EXPORT HALStatus HAL_ConditionSignal(HALCondition* holder, uint32_t reserved);
ORVA_EXPORT HALStatus HAL_ConditionDestroy(HALCondition** holder);

#ifdef __cplusplus
/* The camera layer's 16-bit status for a failed HAL call: 24 gives 7, 39 gives
 * 25, any other failure 9 (and success stays 0). */
int16_t HalStatusToCameraStatus(HALStatus status);
#endif

#endif /* ORVA_CHILDDRIVER_HAL_H */
