// The names each deliverable exports, in the order of its version script,
// built from the entry tables: the 21 update entries (KOVREL_UPDATE_ENTRIES),
// the public header's easing lists and string capacities, and the
// standalone lists of Deliverables/EntryLists.h. cmake/ExportMapWriter.cpp writes the version scripts from these
// lists at build time, and tests/deliverable_exports_test.cpp checks the
// libraries' dynamic symbol tables against them: nothing else is exported.
#pragma once

#include <cstddef>
#include <iterator>

#include "Deliverables/EntryLists.h"
#include "Runtime/MotionUpdateEntries.h"
#include "kovrel/entries.h"

namespace Kovrel::Exports {

#define KOVREL_UPDATE_EXPORT(Adapter, ...) "Kovrel_MotionUpdateJob_" #Adapter,
inline constexpr const char* kCore[] = {
    "Kovrel_Initialize",
    KOVREL_UPDATE_ENTRIES(KOVREL_UPDATE_EXPORT)
    "Kovrel_NativeAnimationCurveHelper_Evaluate",
};
#undef KOVREL_UPDATE_EXPORT

#define KOVREL_EASE_EXPORT(Name) "Kovrel_EaseUtility_" #Name,
inline constexpr const char* kEase[] = {
    "Kovrel_Initialize",
    "Kovrel_EaseUtility_Evaluate",
    KOVREL_CORE_EASE_ENTRIES(KOVREL_EASE_EXPORT)
};

#define KOVREL_VIBRATION_EXPORT(Suffix, Public, T) "Kovrel_VibrationHelper_EvaluateStrength_" #Suffix,
#define KOVREL_TEXT_EXPORT(Name, uses, statics, N) #Name "_" #N,
#define KOVREL_TEXT_CAPACITY_EXPORTS(N) KOVREL_TEXT_ENTRIES(KOVREL_TEXT_EXPORT, N)
inline constexpr const char* kText[] = {
    "Kovrel_Initialize",
    KOVREL_TEXT_EASE_ENTRIES(KOVREL_EASE_EXPORT)
    KOVREL_VIBRATION_ENTRIES(KOVREL_VIBRATION_EXPORT)
    KOVREL_TEXT_CAPACITIES(KOVREL_TEXT_CAPACITY_EXPORTS)
};
#undef KOVREL_EASE_EXPORT
#undef KOVREL_VIBRATION_EXPORT
#undef KOVREL_TEXT_EXPORT
#undef KOVREL_TEXT_CAPACITY_EXPORTS

// One version script per export list (kovrelcore_dbg uses kovrelcore's).
struct ExportList {
    const char* library;
    const char* const* names;
    size_t count;
};
inline constexpr ExportList kLists[] = {
    {"kovrelcore", kCore, std::size(kCore)},
    {"kovrelease", kEase, std::size(kEase)},
    {"kovreltext", kText, std::size(kText)},
};

}  // namespace Kovrel::Exports
