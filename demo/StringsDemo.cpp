// Strings: string motions of several capacities through kovrelcore's update
// entries, the way an engine's text system would drive them each frame.
//
// First one rich-text motion with uppercase scramble characters, frame by
// frame: the end text is revealed from the left, its tags are copied whole
// from the first frame on, and the positions not yet revealed show letters
// drawn from the motion's seed and time. Then the same reveal at half time in
// every capacity from 32 to 4096 bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "demo/Demo.h"
#include "refhost/ReferenceHost.h"
#include "testing/UpdateJobHarness.h"

namespace {

using testing_support::MakeStringHarness;
using testing_support::SetStringMotion;
using testing_support::TextOf;

// One frame: the motions advance by deltaTime; returns how many were
// completed and released by this run.
template <int N>
size_t RunFrame(testing_support::StringMotionHarness<N>& motions, double deltaTime) {
    motions.deltaTime[0] = deltaTime;
    motions.ClearCompleted();
    motions.Run();
    return motions.CompletedInOrder().size();
}

const char* StatusName(uint8_t status) {
    static const char* const kNames[] = {"None", "Pending", "Delayed", "Running", "Completed", "Stopped", "Released"};
    return status < 7 ? kNames[status] : "?";
}

constexpr std::string_view kRevealEnd = "<b>Kovrel</b> <color=#4cf>text</color>!";

template <int N>
void ShowCapacity(std::string_view end) {
    auto motions = MakeStringHarness<N>();
    motions.Resize(1);
    SetStringMotion(motions.motions[0], "", end, 1, 1, 7);
    RunFrame(motions, 0.5);
    const std::string text = TextOf(motions.output[0]);
    const std::string shown = text.size() > 60 ? text.substr(0, 57) + "..." : text;
    std::printf("    %-22s %4zu of %4d bytes  %s\n", ("FixedString" + std::to_string(N) + "Bytes").c_str(), text.size(),
                N - 3, shown.c_str());
}

}  // namespace

void demo::ShowStrings() {
    std::printf("\nstrings: '' -> '%.*s' (FixedString64Bytes, rich text, uppercase scramble)\n",
                static_cast<int>(kRevealEnd.size()), kRevealEnd.data());
    auto reveal = MakeStringHarness<64>();
    reveal.Resize(1);
    SetStringMotion(reveal.motions[0], "", kRevealEnd, 1, 1, 2024);
    constexpr int kFrames = 12;
    for (int frame = 1; frame <= kFrames + 1; ++frame) {
        const size_t released = RunFrame(reveal, 1.0 / kFrames);
        const auto& core = reveal.motions[0].Core;
        if (released > 0) {
            std::printf("  frame %2d  released; the element keeps its last text\n", frame);
            break;
        }
        std::printf("  frame %2d  t=%.3f  %-9s  %s\n", frame, core.Time, StatusName(core.Status),
                    TextOf(reveal.output[0]).c_str());
    }

    std::printf("  the same reveal at t=0.5 in every capacity (longer texts where they fit):\n");
    std::string longText;
    while (longText.size() + kRevealEnd.size() + 1 <= 509) longText += std::string(kRevealEnd) + " ";
    ShowCapacity<32>("<b>Kovrel</b> <i>text</i>!");
    ShowCapacity<64>(kRevealEnd);
    ShowCapacity<128>(std::string(kRevealEnd) + " " + std::string(kRevealEnd));
    ShowCapacity<512>(longText);
    ShowCapacity<4096>(longText + longText + longText);
}
