// kovreltext's standalone text entries as the host's scripting side calls
// them (one entry per capacity, looked up once), the host's tracked free, and
// fixed strings built from text. Free of the test framework, so benchmarks use
// it too.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "host/FixedString.h"
#include "host/HostFunctions.h"
#include "host/HostTypes.h"
#include "host/Random.h"
#include "testing/FixedStringText.h"
#include "testing/PublicEntries.h"
#include "refhost/ReferenceHost.h"

namespace testing_support {

template <int N>
using CharCountFn = CharCountEntry<N>;
template <int N>
using InterpolateFn = InterpolateEntry<N>;
template <int N>
using GetSymbolsFn = GetSymbolsEntry<N>;

// The entry `<name>_<N>` of kovreltext.
template <class Fn, int N>
Fn TextEntry(const char* name) {
    return refhost::Deliverable::Load("kovreltext").Entry<Fn>((std::string(name) + "_" + std::to_string(N)).c_str());
}

template <int N>
CharCountFn<N> CharCount() {
    static const CharCountFn<N> entry = TextEntry<CharCountFn<N>, N>("Kovrel_FixedStringHelper_GetUtf8CharCount");
    return entry;
}

template <int N>
InterpolateFn<N> Interpolate() {
    static const InterpolateFn<N> entry = TextEntry<InterpolateFn<N>, N>("Kovrel_FixedStringHelper_Interpolate");
    return entry;
}

template <int N>
GetSymbolsFn<N> GetSymbols() {
    static const GetSymbolsFn<N> entry = TextEntry<GetSymbolsFn<N>, N>("Kovrel_RichTextParser_GetSymbols");
    return entry;
}

// Frees memory the entries allocated, through the host's FreeTracked.
inline void HostFreeTracked(void* memory, int32_t allocator) {
    auto freeTracked = reinterpret_cast<KovrelFreeTrackedFn>(refhost::Host::Resolve(KOVREL_HOST_FREE_TRACKED));
    freeTracked(memory, allocator);
}

// A valid fixed string: all N bytes zero, then the text. A text beyond the
// capacity is a mistake in the caller and throws (a test fails on it).
template <int N>
Kovrel::FixedString<N> Make(std::string_view text) {
    if (text.size() > static_cast<size_t>(Kovrel::FixedString<N>::kCapacity))
        throw std::length_error("text of " + std::to_string(text.size()) + " bytes beyond the capacity of FixedString<" +
                                std::to_string(N) + ">");
    Kovrel::FixedString<N> s;
    SetText(s, text);
    return s;
}

}  // namespace testing_support
