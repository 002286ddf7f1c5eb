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
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "Runtime/MotionUpdateEntries.h"
#include "demo/Demo.h"
#include "refhost/ReferenceHost.h"

namespace {

using Kovrel::FixedString;
using Kovrel::StringOptions;

template <class S>
void SetText(S& s, std::string_view text) {
    std::memset(static_cast<void*>(&s), 0, sizeof(s));
    s.utf8LengthInBytes = static_cast<uint16_t>(text.size());
    std::memcpy(s.bytes, text.data(), text.size());
}

template <int N>
std::string TextOf(const FixedString<N>& s) {
    return std::string(reinterpret_cast<const char*>(s.bytes), s.utf8LengthInBytes);
}

// A motion array of one capacity with its output and completed-index list,
// run through that capacity's update entry.
template <int N>
class StringMotions {
public:
    using Job = Kovrel::MotionUpdateJob<FixedString<N>, StringOptions, Kovrel::Adapters::FixedStringMotionAdapter<N>>;
    using Record = typename Job::Record;

    explicit StringMotions(size_t count)
        : entry_(refhost::Deliverable::Load("kovrelcore")
                     .Entry<refhost::UpdateEntry>(
                         ("Kovrel_MotionUpdateJob_FixedString" + std::to_string(N) + "BytesMotionAdapter").c_str())),
          motions(count), output(count), completed_(count, -1) {
        std::memset(static_cast<void*>(motions.data()), 0, count * sizeof(Record));
        std::memset(static_cast<void*>(output.data()), 0, count * sizeof(FixedString<N>));
        auto& host = refhost::Host::Instance();
        outputSafety_ = host.CreateHandle();
        listSafety_ = host.CreateHandle();
    }

    // A one-second linear motion, played once.
    Record& Set(size_t i, std::string_view start, std::string_view end, uint8_t scrambleMode, bool richText,
                uint32_t seed) {
        Record& r = motions[i];
        r.Core.Status = static_cast<uint8_t>(Kovrel::MotionStatus::Pending);
        r.Core.Speed = 1.0f;
        r.Core.Duration = 1.0f;
        r.Core.Loops = 1;
        SetText(r.StartValue, start);
        SetText(r.EndValue, end);
        r.Options.ScrambleMode = scrambleMode;
        r.Options.RichTextEnabled = richText ? 1 : 0;
        r.Options.RandomSeed = seed;
        return r;
    }

    void Run(double deltaTime) {
        Job job;
        std::memset(static_cast<void*>(&job), 0, sizeof(job));
        job.Motions = motions.data();
        job.DeltaTime0 = deltaTime;
        list_ = Kovrel::NativeListHeader{completed_.data(), 0, static_cast<int32_t>(completed_.size())};
        job.CompletedIndexList.listData = &list_;
        job.CompletedIndexList.safety = listSafety_;
        job.Output.buffer = output.data();
        job.Output.length = static_cast<int32_t>(output.size());
        job.Output.maxIndex = static_cast<int32_t>(output.size()) - 1;
        job.Output.safety = outputSafety_;
        refhost::Host::Instance().RunParallelFor(entry_, &job, sizeof(job), static_cast<int32_t>(motions.size()));
    }

    int32_t ReleasedThisRun() const { return list_.length; }

private:
    refhost::UpdateEntry entry_;

public:
    std::vector<Record> motions;
    std::vector<FixedString<N>> output;

private:
    std::vector<int32_t> completed_;
    Kovrel::NativeListHeader list_{};
    Kovrel::AtomicSafetyHandle outputSafety_{};
    Kovrel::AtomicSafetyHandle listSafety_{};
};

const char* StatusName(uint8_t status) {
    static const char* const kNames[] = {"None", "Pending", "Delayed", "Running", "Completed", "Stopped", "Released"};
    return status < 7 ? kNames[status] : "?";
}

constexpr std::string_view kRevealEnd = "<b>Kovrel</b> <color=#4cf>text</color>!";

template <int N>
void ShowCapacity(std::string_view end) {
    StringMotions<N> motions(1);
    motions.Set(0, "", end, 1, true, 7);
    motions.Run(0.5);
    const std::string text = TextOf(motions.output[0]);
    const std::string shown = text.size() > 60 ? text.substr(0, 57) + "..." : text;
    std::printf("    %-22s %4zu of %4d bytes  %s\n", ("FixedString" + std::to_string(N) + "Bytes").c_str(), text.size(),
                N - 3, shown.c_str());
}

}  // namespace

void demo::ShowStrings() {
    std::printf("\nstrings: '' -> '%.*s' (FixedString64Bytes, rich text, uppercase scramble)\n",
                static_cast<int>(kRevealEnd.size()), kRevealEnd.data());
    StringMotions<64> reveal(1);
    reveal.Set(0, "", kRevealEnd, 1, true, 2024);
    constexpr int kFrames = 12;
    for (int frame = 1; frame <= kFrames + 1; ++frame) {
        reveal.Run(1.0 / kFrames);
        const auto& core = reveal.motions[0].Core;
        if (reveal.ReleasedThisRun() > 0) {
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
