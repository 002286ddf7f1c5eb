// Deliverable kovreltext: the standalone text entries for every capacity, the
// vibration entries and the elastic, bounce and InOutBack easing entries.
#include <cstdint>

#include "Deliverables/EntryLists.h"
#include "Runtime/EaseUtility.h"
#include "Runtime/Internal/FixedStringInterpolate.h"
#include "Runtime/Internal/RichTextParser.h"
#include "Runtime/Internal/VibrationHelper.h"
#include "host/ModuleTable.h"

#define KOVREL_EXPORT extern "C" __attribute__((visibility("default")))

using namespace Kovrel;

#define KOVREL_DEFINE_EASE_ENTRY(Name) \
    KOVREL_EXPORT float Kovrel_EaseUtility_##Name(float x) { return EaseUtility::Name(x); }
KOVREL_TEXT_EASE_ENTRIES(KOVREL_DEFINE_EASE_ENTRY)
#undef KOVREL_DEFINE_EASE_ENTRY

#define KOVREL_DEFINE_VIBRATION_ENTRY(Suffix, T)                                                              \
    KOVREL_EXPORT void Kovrel_VibrationHelper_EvaluateStrength_##Suffix(const T* strength, const int32_t* frequency, \
                                                                     const float* dampingRatio, const float* t,   \
                                                                     T* result) {                               \
        VibrationHelper::EvaluateStrength(*strength, *frequency, *dampingRatio, *t, *result);                   \
    }
KOVREL_VIBRATION_ENTRIES(KOVREL_DEFINE_VIBRATION_ENTRY)
#undef KOVREL_DEFINE_VIBRATION_ENTRY

#define KOVREL_DEFINE_TEXT_ENTRIES(N)                                                                              \
    KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_##N(                                                   \
        const FixedString<N>* start, const FixedString<N>* end, float t, uint8_t scrambleMode,                     \
        uint8_t richTextEnabled, Random* randomState, const FixedString64Bytes* customScrambleChars,               \
        FixedString<N>* result) {                                                                                  \
        FixedStringHelper::Interpolate<N>(*start, *end, t, scrambleMode, (richTextEnabled & 1u) != 0, *randomState, \
                                          *customScrambleChars, *result);                                         \
    }                                                                                                              \
    KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_##N(const FixedString<N>* runes) {            \
        return FixedStringHelper::GetUtf8CharCount<N>(*runes);                                                     \
    }                                                                                                              \
    KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_##N(const FixedString<N>* source, int32_t allocator,      \
                                                            UnsafeListHeader* symbols, int32_t* charCount) {      \
        RichTextParser::GetSymbols<N>(*source, allocator, *symbols, *charCount);                                   \
    }
KOVREL_STRING_CAPACITIES(KOVREL_DEFINE_TEXT_ENTRIES)
#undef KOVREL_DEFINE_TEXT_ENTRIES

namespace {
#define KOVREL_EASE_MODULE(Name) Module{"Kovrel_EaseUtility_" #Name, ModuleUses::kAbortOnly, false},
#define KOVREL_VIBRATION_MODULE(Suffix, T) Module{"Kovrel_VibrationHelper_EvaluateStrength_" #Suffix, ModuleUses::kAbortOnly, false},
#define KOVREL_TEXT_MODULE(Name, uses, statics, N) Module{#Name "_" #N, ModuleUses::uses, statics},
#define KOVREL_TEXT_MODULES(N) KOVREL_TEXT_ENTRIES(KOVREL_TEXT_MODULE, N)
constexpr Module kModules[] = {
    KOVREL_TEXT_EASE_ENTRIES(KOVREL_EASE_MODULE)
    KOVREL_VIBRATION_ENTRIES(KOVREL_VIBRATION_MODULE)
    KOVREL_STRING_CAPACITIES(KOVREL_TEXT_MODULES)
};
#undef KOVREL_EASE_MODULE
#undef KOVREL_VIBRATION_MODULE
#undef KOVREL_TEXT_MODULE
#undef KOVREL_TEXT_MODULES
}  // namespace

KOVREL_EXPORT void Kovrel_Initialize(void* (*resolve)(const char* name)) { InitializeModules(resolve, kModules); }
