// Demo section: every easing function through its standalone entry.
//
// One row per function: a strip of 41 samples over x in [0, 1], where the
// character's density is the eased value (' ' for 0 up to '@' for 1, 'v' below
// 0 and '^' above 1), then the value at 0.5 and the least and greatest sample.
// Below, three overshooting functions drawn as small plots, and a check that
// the dispatcher entry agrees with every standalone entry.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "demo/Demo.h"
#include "refhost/ReferenceHost.h"
#include "kovrel/entries.h"

namespace {

using EaseFn = KovrelEaseFn;
using EvaluateFn = KovrelEaseEvaluateFn;

struct EaseEntry {
    const char* name;         // Kovrel_EaseUtility_<name>
    const char* deliverable;  // where the standalone entry lives
};

// In Ease order: the index is the Ease value.
constexpr EaseEntry kEntries[] = {
    {"Linear", "kovrelease"},     {"InSine", "kovrelease"},     {"OutSine", "kovrelease"},
    {"InOutSine", "kovrelease"},  {"InQuad", "kovrelease"},     {"OutQuad", "kovrelease"},
    {"InOutQuad", "kovrelease"},  {"InCubic", "kovrelease"},    {"OutCubic", "kovrelease"},
    {"InOutCubic", "kovrelease"}, {"InQuart", "kovrelease"},    {"OutQuart", "kovrelease"},
    {"InOutQuart", "kovrelease"}, {"InQuint", "kovrelease"},    {"OutQuint", "kovrelease"},
    {"InOutQuint", "kovrelease"}, {"InExpo", "kovrelease"},     {"OutExpo", "kovrelease"},
    {"InOutExpo", "kovrelease"},  {"InCirc", "kovrelease"},     {"OutCirc", "kovrelease"},
    {"InOutCirc", "kovrelease"},  {"InElastic", "kovreltext"},  {"OutElastic", "kovreltext"},
    {"InOutElastic", "kovreltext"}, {"InBack", "kovrelease"},   {"OutBack", "kovrelease"},
    {"InOutBack", "kovreltext"},  {"InBounce", "kovreltext"},   {"OutBounce", "kovreltext"},
    {"InOutBounce", "kovreltext"},
};
constexpr int kFunctionCount = static_cast<int>(sizeof(kEntries) / sizeof(kEntries[0]));

EaseFn Load(const EaseEntry& e) {
    const std::string symbol = std::string("Kovrel_EaseUtility_") + e.name;
    return refhost::Deliverable::Load(e.deliverable).Entry<EaseFn>(symbol.c_str());
}

float Sample(int i, int count) { return static_cast<float>(i) / static_cast<float>(count - 1); }

// ' ' .. '@' for [0, 1] in ten steps; 'v' / '^' beyond by more than half a step.
char Shade(float y) {
    static const char kRamp[] = " .:-=+*#%@";
    constexpr float kSteps = 9.0f;
    if (std::isnan(y)) return '?';
    if (y < -0.5f / kSteps) return 'v';
    if (y > 1.0f + 0.5f / kSteps) return '^';
    int level = static_cast<int>(std::lround(y * kSteps));
    level = level < 0 ? 0 : (level > 9 ? 9 : level);
    return kRamp[level];
}

void PrintStrips(EaseFn (&functions)[kFunctionCount]) {
    constexpr int kSamples = 41;
    std::printf("  %-13s %-43s %8s %8s %8s\n", "function", "x = 0 .. 1  (' ' = 0 ... '@' = 1)", "f(0.5)", "min", "max");
    for (int e = 0; e < kFunctionCount; ++e) {
        char strip[kSamples + 1];
        float lo = INFINITY, hi = -INFINITY;
        for (int i = 0; i < kSamples; ++i) {
            const float y = functions[e](Sample(i, kSamples));
            strip[i] = Shade(y);
            lo = std::fmin(lo, y);
            hi = std::fmax(hi, y);
        }
        strip[kSamples] = '\0';
        std::printf("  %-13s |%s| %8.4f %8.4f %8.4f\n", kEntries[e].name, strip, functions[e](0.5f), lo, hi);
    }
}

// Small plots side by side, y from -0.25 (bottom) to 1.25 (top); '-' marks 0
// and 1 on the axis.
void PrintPlots(EaseFn (&functions)[kFunctionCount], const int (&which)[3]) {
    constexpr int kWidth = 25, kHeight = 13;  // rows 0.125 apart: 1 and 0 fall on rows
    constexpr float kLow = -0.25f, kHigh = 1.25f;
    char grid[3][kHeight][kWidth];
    std::memset(grid, ' ', sizeof(grid));
    for (int p = 0; p < 3; ++p) {
        for (int i = 0; i < kWidth; ++i) {
            const float y = functions[which[p]](Sample(i, kWidth));
            const float row = (y - kLow) / (kHigh - kLow) * static_cast<float>(kHeight - 1);
            if (!(row >= -0.5f && row <= static_cast<float>(kHeight) - 0.5f)) continue;  // off the plot
            grid[p][kHeight - 1 - static_cast<int>(std::lround(row))][i] = '*';
        }
    }
    auto axisValue = [&](int r) {
        return kHigh - (kHigh - kLow) * static_cast<float>(r) / static_cast<float>(kHeight - 1);
    };
    std::printf("\n       ");
    for (int p = 0; p < 3; ++p) std::printf("   %-*s", kWidth, kEntries[which[p]].name);
    std::printf("\n");
    for (int r = 0; r < kHeight; ++r) {
        const float v = axisValue(r);
        const bool mark = std::fabs(v) < 1e-4f || std::fabs(v - 1.0f) < 1e-4f;
        std::printf(" %6.3f", v);
        for (int p = 0; p < 3; ++p) std::printf("  %c%.*s", mark ? '-' : '|', kWidth, grid[p][r]);
        std::printf("\n");
    }
}

// The dispatcher against every standalone entry, by bits (NaN by NaN-ness).
void CheckDispatcher(EaseFn (&functions)[kFunctionCount]) {
    const EvaluateFn evaluate =
        refhost::Deliverable::Load("kovrelease").Entry<EvaluateFn>("Kovrel_EaseUtility_Evaluate");
    constexpr int kPoints = 4097;
    int mismatches = 0;
    for (int e = 1; e < kFunctionCount; ++e) {
        for (int i = 0; i < kPoints; ++i) {
            const float x = -0.5f + 2.0f * Sample(i, kPoints);
            const float a = functions[e](x), b = evaluate(x, e);
            uint32_t ua, ub;
            std::memcpy(&ua, &a, 4);
            std::memcpy(&ub, &b, 4);
            if (ua != ub && !(std::isnan(a) && std::isnan(b))) ++mismatches;
        }
    }
    std::printf("\n  Kovrel_EaseUtility_Evaluate vs the 30 standalone entries at %d points in [-0.5, 1.5]: %s\n",
                kPoints, mismatches == 0 ? "identical bits" : "MISMATCH");
    if (mismatches != 0) std::printf("  %d mismatching results\n", mismatches);
}

}  // namespace

void demo::ShowEasing() {
    std::printf("\n== Easing functions: the 31 standalone entries of kovrelease and kovreltext ==\n\n");
    EaseFn functions[kFunctionCount];
    for (int e = 0; e < kFunctionCount; ++e) functions[e] = Load(kEntries[e]);
    PrintStrips(functions);
    const int plotted[3] = {27, 29, 23};  // InOutBack, OutBounce, OutElastic
    PrintPlots(functions, plotted);
    CheckDispatcher(functions);
}
