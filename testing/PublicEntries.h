// The exported entries as tests, benchmarks, the demo and the fuzz targets
// call them: typed by the public header's pointer typedefs (so a signature
// that drifts from the header does not compile here either), and callable
// with the internal records of the same shape.
//
//   PublicEntry<KovrelNativeAnimationCurveEvaluateFn> curve = library.Entry<...>(name);
//   curve(keys.data(), n, pre, post, t);   // Kovrel::Keyframe* passed as KovrelKeyframe*
//
// Each pointer argument is converted to the parameter's public pointer type
// only when both point to records of the same size and alignment (const
// stays const); everything else converts as in a plain call.
#pragma once

#include <cstddef>
#include <type_traits>

#include "host/HostTypes.h"
#include "kovrel/kovrel.h"

namespace testing_support {

template <class Param, class Arg>
Param ToPublic(Arg arg) {
    if constexpr (std::is_pointer_v<Param> && std::is_pointer_v<Arg>) {
        using To = std::remove_cv_t<std::remove_pointer_t<Param>>;
        using From = std::remove_cv_t<std::remove_pointer_t<Arg>>;
        if constexpr (!std::is_same_v<To, From> && !std::is_void_v<To>) {
            static_assert(sizeof(To) == sizeof(From) && alignof(To) == alignof(From),
                          "an argument record that differs from the public one");
            static_assert(!std::is_const_v<std::remove_pointer_t<Arg>> || std::is_const_v<std::remove_pointer_t<Param>>,
                          "a const record passed where the entry writes");
        }
        return reinterpret_cast<Param>(const_cast<std::remove_cv_t<std::remove_pointer_t<Arg>>*>(arg));
    } else {
        return arg;
    }
}

template <class Fn>
class PublicEntry;

template <class R, class... Params>
class PublicEntry<R (*)(Params...)> {
public:
    using Pointer = R (*)(Params...);

    PublicEntry() = default;
    PublicEntry(std::nullptr_t) {}
    PublicEntry(Pointer entry) : entry_(entry) {}
    // The address dlsym gave for the entry.
    explicit PublicEntry(void* address) : entry_(reinterpret_cast<Pointer>(address)) {}

    template <class... Args>
        requires(sizeof...(Args) == sizeof...(Params))
    R operator()(Args... args) const {
        return entry_(ToPublic<Params>(args)...);
    }

    Pointer get() const { return entry_; }
    explicit operator bool() const { return entry_ != nullptr; }
    bool operator==(const PublicEntry&) const = default;

private:
    Pointer entry_ = nullptr;
};

// The text entries of one capacity.
template <int N>
struct TextEntryTypes;
#define KOVREL_TEXT_ENTRY_TYPES(N)                                                  \
    template <>                                                                     \
    struct TextEntryTypes<N> {                                                      \
        using Interpolate = PublicEntry<KovrelFixedStringInterpolate##N##Fn>;       \
        using CharCount = PublicEntry<KovrelFixedStringGetUtf8CharCount##N##Fn>;    \
        using GetSymbols = PublicEntry<KovrelRichTextParserGetSymbols##N##Fn>;      \
    };
KOVREL_TEXT_CAPACITIES(KOVREL_TEXT_ENTRY_TYPES)
#undef KOVREL_TEXT_ENTRY_TYPES

template <int N>
using InterpolateEntry = typename TextEntryTypes<N>::Interpolate;
template <int N>
using CharCountEntry = typename TextEntryTypes<N>::CharCount;
template <int N>
using GetSymbolsEntry = typename TextEntryTypes<N>::GetSymbols;

// The vibration entry of a strength type (float, Vector2, Vector3).
template <class T>
struct VibrationEntryType;
template <>
struct VibrationEntryType<float> {
    using Type = PublicEntry<KovrelVibrationFloatFn>;
};
template <>
struct VibrationEntryType<Kovrel::Vector2> {
    using Type = PublicEntry<KovrelVibrationVector2Fn>;
};
template <>
struct VibrationEntryType<Kovrel::Vector3> {
    using Type = PublicEntry<KovrelVibrationVector3Fn>;
};
template <class T>
using VibrationEntry = typename VibrationEntryType<T>::Type;

using CurveEntryFn = PublicEntry<KovrelNativeAnimationCurveEvaluateFn>;

}  // namespace testing_support
