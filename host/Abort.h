// Failed checks end here: the host's abort function takes an exception type
// name and a message and does not return (the host unwinds or longjmps out).
//
// Messages that carry numbers are built on the stack; no allocation, no
// locale, no C++ runtime.
#pragma once

#include <cstdint>

#include "host/HostFunctions.h"

namespace Kovrel {

// Exception type names, exactly as the host expects them.
inline constexpr const char kArgumentException[] = "System.ArgumentException";
inline constexpr const char kInvalidOperationException[] = "System.InvalidOperationException";
inline constexpr const char kArgumentNullException[] = "System.ArgumentNullException";
inline constexpr const char kObjectDisposedException[] = "System.ObjectDisposedException";
inline constexpr const char kIndexOutOfRangeException[] = "System.IndexOutOfRangeException";
inline constexpr const char kNullReferenceException[] = "System.NullReferenceException";

[[noreturn]] inline void Abort(const char* exceptionTypeName, const char* message) {
    Host::Bound<Host::BurstAbortFn>(Host::kBurstAbort)(exceptionTypeName, message);
    __builtin_unreachable();  // the host's abort never returns
}

// A message assembled from text and decimal numbers in a fixed stack buffer;
// anything beyond the buffer is cut (the longest message here is ~250 bytes).
class AbortMessage {
public:
    AbortMessage& operator<<(const char* text) {
        while (*text != '\0' && length_ < kCapacity) buffer_[length_++] = *text++;
        buffer_[length_] = '\0';
        return *this;
    }
    AbortMessage& operator<<(int64_t value) {
        char digits[24];
        int count = 0;
        // Work on the magnitude as unsigned so that INT64_MIN is printed correctly.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (value < 0 && length_ < kCapacity) buffer_[length_++] = '-';
        while (count > 0 && length_ < kCapacity) buffer_[length_++] = digits[--count];
        buffer_[length_] = '\0';
        return *this;
    }
    AbortMessage& operator<<(int32_t value) { return *this << static_cast<int64_t>(value); }
    const char* c_str() const { return buffer_; }

private:
    static constexpr int kCapacity = 511;
    char buffer_[kCapacity + 1] = {};
    int length_ = 0;
};

[[noreturn]] inline void Abort(const char* exceptionTypeName, const AbortMessage& message) {
    Abort(exceptionTypeName, message.c_str());
}

}  // namespace Kovrel
