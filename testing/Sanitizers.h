// Whether this program (and with it every library of the build) is
// instrumented by a sanitizer. Sanitizer builds link the sanitizer runtimes
// (and through them the C++ runtime) into every library, and instrumented
// code may order the operands of an operation differently.
#pragma once

#include <dlfcn.h>

namespace testing_support {

inline bool SanitizerBuild() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(undefined_behavior_sanitizer)
    return true;
#endif
#endif
    // GCC defines no macro for -fsanitize=undefined: look for its runtime in the process.
    return dlsym(RTLD_DEFAULT, "__ubsan_handle_add_overflow") != nullptr ||
           dlsym(RTLD_DEFAULT, "__asan_init") != nullptr || dlsym(RTLD_DEFAULT, "__tsan_init") != nullptr;
}

}  // namespace testing_support
