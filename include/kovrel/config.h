/* Kovrel public interface: language glue shared by every header of
 * include/kovrel/.
 *
 * The headers are plain C (C11 and later, or C++17 and later) and describe
 * the x86-64 System V ABI of the four Kovrel libraries: little-endian, C
 * calling convention, bool one byte (0 or 1). Every record carries
 * compile-time checks of its size and field offsets, so a compiler that lays
 * one out differently stops the build instead of corrupting a frame.
 */
#ifndef KOVREL_CONFIG_H
#define KOVREL_CONFIG_H

#include <stddef.h>
#include <stdint.h>
#if !defined(__cplusplus)
#include <stdbool.h>
#endif

#if defined(__cplusplus)
#define KOVREL_EXTERN_C extern "C"
#define KOVREL_BEGIN_DECLS extern "C" {
#define KOVREL_END_DECLS }
#define KOVREL_STATIC_ASSERT(condition, message) static_assert(condition, message)
#define KOVREL_ALIGNOF(type) alignof(type)
#else
#define KOVREL_EXTERN_C extern
#define KOVREL_BEGIN_DECLS
#define KOVREL_END_DECLS
#define KOVREL_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#define KOVREL_ALIGNOF(type) _Alignof(type)
#endif

/* Every exported entry of the libraries is declared, and defined, with this:
 * C linkage and default visibility (the libraries hide everything else). */
#define KOVREL_EXPORT KOVREL_EXTERN_C __attribute__((visibility("default")))

#if !defined(__x86_64__) || !defined(__LP64__)
#error "The Kovrel libraries exist for x86-64 (LP64) only"
#endif

#endif /* KOVREL_CONFIG_H */
