// Lock-rule attributes that clang checks with -Wthread-safety. Other compilers
// see nothing. Data marked GUARDED_BY(m) may only be touched with m held;
// a function marked REQUIRES(m) must be called with m held, EXCLUDES(m) with
// m not held.
#pragma once

#if defined(__clang__)
#define ORVA_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define ORVA_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) ORVA_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY ORVA_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) ORVA_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) ORVA_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) ORVA_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define ACQUIRED_AFTER(...) ORVA_THREAD_ATTRIBUTE(acquired_after(__VA_ARGS__))
#define REQUIRES(...) ORVA_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ORVA_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) ORVA_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ORVA_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) ORVA_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) ORVA_THREAD_ATTRIBUTE(lock_returned(x))
#define ASSERT_CAPABILITY(x) ORVA_THREAD_ATTRIBUTE(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS ORVA_THREAD_ATTRIBUTE(no_thread_safety_analysis)
