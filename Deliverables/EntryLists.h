// The standalone entries of kovreltext that the public header does not list:
// the vibration entries and the three text entries of each capacity. The
// entry file defines the entries and their modules from these lists, and
// Deliverables/ExportLists.h names the exports from them. (The 21 update
// entries come from KOVREL_UPDATE_ENTRIES in Runtime/MotionUpdateEntries.h;
// the easing entries and the string capacities from the public header's
// KOVREL_CORE_EASE_ENTRIES, KOVREL_TEXT_EASE_ENTRIES and KOVREL_TEXT_CAPACITIES.)
#pragma once

// Kovrel_VibrationHelper_EvaluateStrength_<Suffix>: X(Suffix, public type, internal type).
#define KOVREL_VIBRATION_ENTRIES(X) X(Float, float, float) X(Vector2, KovrelVector2, Vector2) X(Vector3, KovrelVector3, Vector3)

// The text entries <Name>_<N> of capacity N, with the host functions their
// modules use and whether they need the shared statics.
#define KOVREL_TEXT_ENTRIES(X, N)                                          \
    X(Kovrel_FixedStringHelper_Interpolate, kTextContainers, true, N)      \
    X(Kovrel_FixedStringHelper_GetUtf8CharCount, kAbortOnly, false, N)     \
    X(Kovrel_RichTextParser_GetSymbols, kTextContainers, true, N)
