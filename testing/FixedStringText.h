// Fixed strings from and to std::string on the host side: the record a host
// fills before it hands a text over, and the text a result holds.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "host/FixedString.h"

namespace testing_support {

// All bytes of the record zero, then the length and the text (the caller
// keeps the text within the capacity).
template <class TFixedString>
void SetText(TFixedString& s, std::string_view text) {
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.utf8LengthInBytes = static_cast<uint16_t>(text.size());
    std::memcpy(s.bytes, text.data(), text.size());
}

// The bytes the length field names.
template <int N>
std::string TextOf(const Kovrel::FixedString<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.bytes), s.utf8LengthInBytes);
}

}  // namespace testing_support
