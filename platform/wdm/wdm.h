// The kernel driver model stand-in: everything a kernel driver includes.
// Drivers compile as ordinary static libraries against it and run in-process
// (see README.md).
#pragma once

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/debug_print.h"
#include "platform/wdm/deferred.h"
#include "platform/wdm/device.h"
#include "platform/wdm/dispatcher.h"
#include "platform/wdm/interface.h"
#include "platform/wdm/irp.h"
#include "platform/wdm/irql.h"
#include "platform/wdm/kernel_thread.h"
#include "platform/wdm/list.h"
#include "platform/wdm/mdl.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/object.h"
#include "platform/wdm/pnp.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/power.h"
#include "platform/wdm/process.h"
#include "platform/wdm/spin_lock.h"
#include "platform/wdm/types.h"
#include "platform/wdm/wmi.h"
