// Clang's thread-safety attributes: which lock guards which field, what a function needs
// held. Under other compilers they expand to nothing and say it to the reader alone.
#pragma once

#if defined(__clang__)
#define VORP_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define VORP_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) VORP_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY VORP_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) VORP_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) VORP_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define ACQUIRED_BEFORE(...) VORP_THREAD_ATTRIBUTE(acquired_before(__VA_ARGS__))
#define REQUIRES(...) VORP_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) VORP_THREAD_ATTRIBUTE(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) VORP_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) VORP_THREAD_ATTRIBUTE(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) VORP_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) VORP_THREAD_ATTRIBUTE(release_shared_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) VORP_THREAD_ATTRIBUTE(assert_capability(x))
#define TRY_ACQUIRE(...) VORP_THREAD_ATTRIBUTE(try_acquire_capability(__VA_ARGS__))
#define EXCLUDES(...) VORP_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS VORP_THREAD_ATTRIBUTE(no_thread_safety_analysis)
