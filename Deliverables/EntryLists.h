// The standalone entries of kovrelease and kovreltext, one list each. The
// entry files define the entries and their modules from these lists, and
// Deliverables/ExportLists.h names the exports from them, so a name added
// here is defined, initialised, exported and checked with no other edit.
// (The 21 update entries of kovrelcore come from KOVREL_UPDATE_ENTRIES in
// Runtime/MotionUpdateEntries.h, the five string capacities from
// KOVREL_STRING_CAPACITIES in host/FixedString.h.)
#pragma once

// kovrelease: Kovrel_EaseUtility_<Name>(float) for each name, beside the dispatcher.
#define KOVREL_EASE_ENTRIES(X)                                                                     \
    X(Linear) X(InSine) X(OutSine) X(InOutSine) X(InQuad) X(OutQuad) X(InOutQuad) X(InCubic)        \
    X(OutCubic) X(InOutCubic) X(InQuart) X(OutQuart) X(InOutQuart) X(InQuint) X(OutQuint)            \
    X(InOutQuint) X(InExpo) X(OutExpo) X(InOutExpo) X(InCirc) X(OutCirc) X(InOutCirc) X(InBack) X(OutBack)

// kovreltext: the easing functions it carries, Kovrel_EaseUtility_<Name>(float).
#define KOVREL_TEXT_EASE_ENTRIES(X) \
    X(InElastic) X(OutElastic) X(InOutElastic) X(InOutBack) X(InBounce) X(OutBounce) X(InOutBounce)

// kovreltext: Kovrel_VibrationHelper_EvaluateStrength_<Suffix> over values of type T.
#define KOVREL_VIBRATION_ENTRIES(X) X(Float, float) X(Vector2, Vector2) X(Vector3, Vector3)

// kovreltext: the text entries <Name>_<N> of capacity N, with the host
// functions their modules use and whether they need the shared statics.
#define KOVREL_TEXT_ENTRIES(X, N)                                          \
    X(Kovrel_FixedStringHelper_Interpolate, kTextContainers, true, N)      \
    X(Kovrel_FixedStringHelper_GetUtf8CharCount, kAbortOnly, false, N)     \
    X(Kovrel_RichTextParser_GetSymbols, kTextContainers, true, N)
