// The 21 update entries as compile-time descriptions, generated from the
// entry table KOVREL_UPDATE_ENTRIES: value, options and adapter types, the
// harness and record, the adapter's name (the entry is
// Kovrel_MotionUpdateJob_<kAdapter>), and which family the entry belongs to.
// The lists of families (plain, punch and shake) are filtered from the
// table, so a row added to it reaches every list and loop here:
//
//   entry_kinds::FloatMotionAdapter      one entry
//   AllKinds, PlainKinds, VibrationKinds KindList<...> in table order
//   ForEachPlainMotionType(f)            f.template operator()<K>() per plain entry
//
// testing/TypedTestLists.h turns the lists into GoogleTest type lists.
#pragma once

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Runtime/MotionUpdateEntries.h"
#include "testing/UpdateJobHarness.h"

namespace testing_support {

// A short name of each value type (benchmark and demo labels, test names).
template <class TValue>
constexpr const char* ValueLabel() {
    if constexpr (std::is_same_v<TValue, float>) return "float";
    else if constexpr (std::is_same_v<TValue, double>) return "double";
    else if constexpr (std::is_same_v<TValue, int32_t>) return "int";
    else if constexpr (std::is_same_v<TValue, int64_t>) return "long";
    else if constexpr (std::is_same_v<TValue, Kovrel::Vector2>) return "Vector2";
    else if constexpr (std::is_same_v<TValue, Kovrel::Vector3>) return "Vector3";
    else if constexpr (std::is_same_v<TValue, Kovrel::Vector4>) return "Vector4";
    else if constexpr (std::is_same_v<TValue, Kovrel::Quaternion>) return "Quaternion";
    else if constexpr (std::is_same_v<TValue, Kovrel::Color>) return "Color";
    else if constexpr (std::is_same_v<TValue, Kovrel::Rect>) return "Rect";
    else return "FixedString";
}

// One update entry.
template <class TValue, class TOptions, class TAdapter>
struct EntryKind {
    using Value = TValue;
    using Options = TOptions;
    using Adapter = TAdapter;
    using Harness = UpdateJobHarness<TValue, TOptions, TAdapter>;
    using Record = typename Harness::Record;
    static constexpr const char* kLabel = ValueLabel<TValue>();
    // Plain value entries (no options beyond integer rounding).
    static constexpr bool kPlain =
        std::is_same_v<TOptions, Kovrel::NoOptions> || std::is_same_v<TOptions, Kovrel::IntegerOptions>;
    // Punch and shake entries; kComponents float components per value.
    static constexpr bool kShake = std::is_same_v<TOptions, Kovrel::ShakeOptions>;
    static constexpr bool kVibration = kShake || std::is_same_v<TOptions, Kovrel::PunchOptions>;
    static constexpr int kComponents = static_cast<int>(sizeof(TValue) / sizeof(float));
};

namespace entry_kinds {
using namespace Kovrel;
#define KOVREL_ENTRY_KIND(Adapter, TValue, TOptions, ...)            \
    struct Adapter : EntryKind<TValue, TOptions, Adapters::Adapter> { \
        static constexpr const char* kAdapter = #Adapter;             \
    };
KOVREL_UPDATE_ENTRIES(KOVREL_ENTRY_KIND)
#undef KOVREL_ENTRY_KIND
}  // namespace entry_kinds

// --- lists of entries ------------------------------------------------------------------

template <class... K>
struct KindList {};

namespace detail {
template <class... Lists>
struct Concat;
template <class... A>
struct Concat<KindList<A...>> {
    using type = KindList<A...>;
};
template <class... A, class... B, class... Rest>
struct Concat<KindList<A...>, KindList<B...>, Rest...> {
    using type = typename Concat<KindList<A..., B...>, Rest...>::type;
};
template <class First, class... Rest>
struct DropFirst {
    using type = KindList<Rest...>;
};
}  // namespace detail

// The kinds of a list for which Pred<K>::value holds, in list order.
template <template <class> class Pred, class List>
struct Filter;
template <template <class> class Pred, class... K>
struct Filter<Pred, KindList<K...>> {
    using type =
        typename detail::Concat<KindList<>, std::conditional_t<Pred<K>::value, KindList<K>, KindList<>>...>::type;
};

#define KOVREL_ENTRY_KIND_TYPE(Adapter, ...) , entry_kinds::Adapter
using AllKinds = detail::DropFirst<void KOVREL_UPDATE_ENTRIES(KOVREL_ENTRY_KIND_TYPE)>::type;
#undef KOVREL_ENTRY_KIND_TYPE

template <class K>
struct IsPlainKind : std::bool_constant<K::kPlain> {};
template <class K>
struct IsVibrationKind : std::bool_constant<K::kVibration> {};
template <class K>
struct IsShakeKind : std::bool_constant<K::kShake> {};

using PlainKinds = Filter<IsPlainKind, AllKinds>::type;          // the ten plain value entries
using VibrationKinds = Filter<IsVibrationKind, AllKinds>::type;  // the three punch and three shake entries
using ShakeKinds = Filter<IsShakeKind, AllKinds>::type;

// Calls f.template operator()<K>() for each kind of the list, in order.
template <class F, class... K>
void ForEachKind(KindList<K...>, F&& f) {
    (f.template operator()<K>(), ...);
}
template <class F>
void ForEachPlainMotionType(F&& f) {
    ForEachKind(PlainKinds{}, f);
}

// --- values ------------------------------------------------------------------------------

// A value of each plain type from up to four floats (components in stored
// order; int scales by 1000 and long by 1e12, so they stay in range for
// inputs of magnitude below 2e6; quaternions are normalised).
template <class TValue>
TValue ValueFromFloats(float a, float b, float c, float d) {
    if constexpr (std::is_same_v<TValue, float>) {
        return a;
    } else if constexpr (std::is_same_v<TValue, double>) {
        return static_cast<double>(a) + static_cast<double>(b) * 1e-9;
    } else if constexpr (std::is_same_v<TValue, int32_t>) {
        return static_cast<int32_t>(std::lround(static_cast<double>(a) * 1000.0));
    } else if constexpr (std::is_same_v<TValue, int64_t>) {
        return static_cast<int64_t>(std::llround(static_cast<double>(a) * 1e12));
    } else if constexpr (std::is_same_v<TValue, Kovrel::Vector2>) {
        return Kovrel::Vector2{a, b};
    } else if constexpr (std::is_same_v<TValue, Kovrel::Vector3>) {
        return Kovrel::Vector3{a, b, c};
    } else if constexpr (std::is_same_v<TValue, Kovrel::Quaternion>) {
        float n = std::sqrt(a * a + b * b + c * c + d * d);
        if (!(n > 0.0f)) return Kovrel::Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
        return Kovrel::Quaternion{a / n, b / n, c / n, d / n};
    } else {
        static_assert(sizeof(TValue) == 16, "a four-component value");
        return TValue{a, b, c, d};
    }
}

}  // namespace testing_support
