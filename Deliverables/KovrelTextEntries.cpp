// Deliverable kovreltext: the standalone text entries for every capacity, the
// vibration entries and the elastic, bounce and InOutBack easing entries.
//
// Entries are defined against their declarations in the public header (its
// C records at the boundary, the internal types inside); the lists of easing
// entries and string capacities are the header's.
#include <cstdint>

#include "Deliverables/EntryLists.h"
#include "Deliverables/PublicInterfaceChecks.h"
#include "Runtime/EaseUtility.h"
#include "Runtime/Internal/FixedStringInterpolate.h"
#include "Runtime/Internal/RichTextParser.h"
#include "Runtime/Internal/VibrationHelper.h"
#include "host/ModuleTable.h"
#include "kovrel/kovrel.h"

using namespace Kovrel;

// Exposes the text, vibration and remaining easing functions as C entry points, each a thin
// wrapper around the internal function that does the work. Pointer arguments are cast with
// FromPublic, so results land directly in the caller's records. The entry lists are expanded again
// further down to fill kModules, which Kovrel_Initialize hands to InitializeModules together with
// the host's resolver. A new easing or vibration row therefore yields both a definition and a
// module, but the three text wrappers are written out by hand and must be kept in step with
// KOVREL_TEXT_ENTRIES.
#define KOVREL_DEFINE_EASE_ENTRY(Name) \
    KOVREL_EXPORT float Kovrel_EaseUtility_##Name(float x) { return EaseUtility::Name(x); }
// The row InOutBack, for example, becomes Kovrel_EaseUtility_InOutBack(float x), which calls
// EaseUtility::InOutBack.
KOVREL_TEXT_EASE_ENTRIES(KOVREL_DEFINE_EASE_ENTRY)
#undef KOVREL_DEFINE_EASE_ENTRY

#define KOVREL_DEFINE_VIBRATION_ENTRY(Suffix, Public, T)                                                              \
    KOVREL_EXPORT void Kovrel_VibrationHelper_EvaluateStrength_##Suffix(                                                 \
        const Public* strength, const int32_t* frequency, const float* dampingRatio, const float* t, Public* result) { \
        VibrationHelper::EvaluateStrength(*FromPublic<T>(strength), *frequency, *dampingRatio, *t,                     \
                                          *FromPublic<T>(result));                                                     \
    }
KOVREL_VIBRATION_ENTRIES(KOVREL_DEFINE_VIBRATION_ENTRY)
#undef KOVREL_DEFINE_VIBRATION_ENTRY

#define KOVREL_DEFINE_TEXT_ENTRIES(N)                                                                             \
    KOVREL_EXPORT void Kovrel_FixedStringHelper_Interpolate_##N(                                                  \
        const KovrelFixedString##N##Bytes* start, const KovrelFixedString##N##Bytes* end, float t,               \
        uint8_t scrambleMode, uint8_t richTextEnabled, KovrelRandom* randomState,                                 \
        const KovrelFixedString64Bytes* customScrambleChars, KovrelFixedString##N##Bytes* result) {              \
        FixedStringHelper::Interpolate<N>(*FromPublic<FixedString<N>>(start), *FromPublic<FixedString<N>>(end), t, \
                                          scrambleMode, (richTextEnabled & 1u) != 0,                              \
                                          *FromPublic<Random>(randomState),                                       \
                                          *FromPublic<FixedString64Bytes>(customScrambleChars),                   \
                                          *FromPublic<FixedString<N>>(result));                                   \
    }                                                                                                             \
    KOVREL_EXPORT int32_t Kovrel_FixedStringHelper_GetUtf8CharCount_##N(const KovrelFixedString##N##Bytes* runes) { \
        return FixedStringHelper::GetUtf8CharCount<N>(*FromPublic<FixedString<N>>(runes));                       \
    }                                                                                                             \
    KOVREL_EXPORT void Kovrel_RichTextParser_GetSymbols_##N(const KovrelFixedString##N##Bytes* source,            \
                                                            int32_t allocator, KovrelUnsafeList* symbols,         \
                                                            int32_t* charCount) {                                 \
        RichTextParser::GetSymbols<N>(*FromPublic<FixedString<N>>(source), allocator,                             \
                                      *FromPublic<UnsafeListHeader>(symbols), *charCount);                        \
    }
KOVREL_TEXT_CAPACITIES(KOVREL_DEFINE_TEXT_ENTRIES)
#undef KOVREL_DEFINE_TEXT_ENTRIES

namespace {
// The adjacent literals join into one name, which has to equal the symbol defined above; the
// compiler does not compare the two.
#define KOVREL_EASE_MODULE(Name) Module{"Kovrel_EaseUtility_" #Name, ModuleUses::kAbortOnly, false},
// Public and T go unused here, but the list passes three arguments per row, so the macro must
// accept them.
#define KOVREL_VIBRATION_MODULE(Suffix, Public, T) Module{"Kovrel_VibrationHelper_EvaluateStrength_" #Suffix, ModuleUses::kAbortOnly, false},
// For Kovrel_RichTextParser_GetSymbols and N = 64 the name becomes
// "Kovrel_RichTextParser_GetSymbols_64". The list gives uses as a bare constant name, which is
// qualified with ModuleUses here.
#define KOVREL_TEXT_MODULE(Name, uses, statics, N) Module{#Name "_" #N, ModuleUses::uses, statics},
// KOVREL_TEXT_CAPACITIES passes its macro nothing but N, so this step supplies the row macro and
// yields three modules per capacity.
#define KOVREL_TEXT_MODULES(N) KOVREL_TEXT_ENTRIES(KOVREL_TEXT_MODULE, N)
// Same order as kText in Deliverables/ExportLists.h, without Kovrel_Initialize, which is exported
// but is no module.
constexpr Module kModules[] = {
    KOVREL_TEXT_EASE_ENTRIES(KOVREL_EASE_MODULE)
    KOVREL_VIBRATION_ENTRIES(KOVREL_VIBRATION_MODULE)
    KOVREL_TEXT_CAPACITIES(KOVREL_TEXT_MODULES)
};
#undef KOVREL_EASE_MODULE
#undef KOVREL_VIBRATION_MODULE
#undef KOVREL_TEXT_MODULE
#undef KOVREL_TEXT_MODULES
}  // namespace

// The deliverables each define this same name over their own kModules, so a host that loads
// several of them has to call the copy in each library.
KOVREL_EXPORT void Kovrel_Initialize(KovrelResolveFn resolve) { InitializeModules(resolve, kModules); }
