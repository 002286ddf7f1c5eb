// Shared pieces of the fuzz targets: a byte reader over the fuzzer's input,
// and the rule that only aborts the interface defines are expected outcomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "refhost/ReferenceHost.h"

namespace fuzzing {

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // Copies up to n bytes into out and zero-fills the rest.
    void Bytes(void* out, size_t n) {
        const size_t take = n < size_ - offset_ ? n : size_ - offset_;
        if (take > 0) std::memcpy(out, data_ + offset_, take);
        if (take < n) std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
        offset_ += take;
    }
    template <class T>
    T Value() {
        T value;
        Bytes(&value, sizeof(T));
        return value;
    }
    uint8_t Byte() { return Value<uint8_t>(); }
    bool Empty() const { return offset_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t offset_ = 0;
};

// A finding: print it and stop the fuzzer with a crash it reports.
[[noreturn]] inline void Finding(const std::string& what) {
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

using ExpectedAbort = std::pair<const char*, const char*>;

// An abort is an expected outcome only when its type and message are one of
// the defined pairs; anything else is a finding.
inline void CheckAbort(const refhost::HostAbort& abort, std::initializer_list<ExpectedAbort> expected) {
    for (const auto& [type, message] : expected) {
        if (abort.typeName() == type && abort.message() == message) return;
    }
    Finding("unexpected abort: " + abort.typeName() + ": " + abort.message());
}

}  // namespace fuzzing
