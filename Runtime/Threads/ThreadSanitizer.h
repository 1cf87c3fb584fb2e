#pragma once
// Whether this build runs under the thread sanitizer: 1 or 0. GCC announces it with
// __SANITIZE_THREAD__, clang only through __has_feature, and code that must give the sanitizer
// an edge it can follow (fences, lock-free stacks) or leave out what it cannot run has to see
// both.
#if defined(__SANITIZE_THREAD__)
#define TOVAN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOVAN_THREAD_SANITIZER 1
#endif
#endif
#ifndef TOVAN_THREAD_SANITIZER
#define TOVAN_THREAD_SANITIZER 0
#endif
