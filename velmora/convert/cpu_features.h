// Whether the processor, and the system for the wider registers, offer an
// instruction set extension.  With glibc on x86-64 the answer comes from
// what the C library found at start (CPU_FEATURE_ACTIVE, which also asks
// whether the system saves the registers).  Elsewhere it comes from the
// compiler's runtime, whose start-up runs a dozen cpuid instructions
// again, each trapped by a virtual machine (about 4 us apiece here).
#ifndef VELMORA_CONVERT_CPU_FEATURES_H
#define VELMORA_CONVERT_CPU_FEATURES_H

#include <cstddef>

#if defined(__x86_64__) && defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// The header is C, whose _Bool g++ takes in C++ and clang does not.
#if defined(__clang__)
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#else
#include <sys/platform/x86.h>
#endif
#define VELMORA_CPU_HAS(glibcName, compilerName) (CPU_FEATURE_ACTIVE(glibcName) != 0)
#define VELMORA_CPU_FROM_LIBC 1
#else
#define VELMORA_CPU_HAS(glibcName, compilerName) (__builtin_cpu_supports(compilerName) != 0)
#define VELMORA_CPU_FROM_LIBC 0
#endif

#endif
