// Fuzz target: every text entry of kovreltext at every capacity. Strings are
// arbitrary bytes, length fields included, each in a heap block of exactly N
// bytes; progress, scramble mode, rich-text flag, generator state, custom set
// and allocator are arbitrary too. Afterwards no temporary memory may be left,
// and a result must be a valid string of its capacity.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "testing/FuzzSupport.h"
#include "host/FixedString.h"
#include "host/HostTypes.h"
#include "host/Random.h"
#include "testing/PublicEntries.h"

namespace {

using Kovrel::FixedString;
using Kovrel::FixedString64Bytes;

// Name under which the host resolves its tracked free function; the GetSymbols case uses it to
// release persistent lists.
constexpr const char* kFreeTracked = KOVREL_HOST_FREE_TRACKED;
using FreeFn = KovrelFreeTrackedFn;

// Type and message pairs for the aborts tolerated below: a None or Invalid allocator, and a handle
// that is not valid.
const char kAllocatorType[] = "System.ArgumentException";
const char kNoneOrInvalid[] = "Allocator Unity.Collections.AllocatorManager.AllocatorHandle must not be None or Invalid";
const char kNotValid[] = "allocator handle is not valid.";

template <int N>
void CheckValid(const FixedString<N>& s, const char* what) {
    // Two length bytes and one terminator leave N - 3 for text: at N = 32 a length of 29 still
    // passes, with its zero in bytes[29].
    if (s.utf8LengthInBytes > N - 3) fuzzing::Finding(std::string(what) + ": length above capacity");
    if (s.bytes[s.utf8LengthInBytes] != 0) fuzzing::Finding(std::string(what) + ": no terminating zero");
}

template <int N>
std::unique_ptr<FixedString<N>> ReadString(fuzzing::Input& in) {
    auto s = std::make_unique<FixedString<N>>();
    in.Bytes(s.get(), N);
    // Mostly plausible lengths, sometimes anything (0xFFFF included).
    if ((in.Byte() & 3) != 0) s->utf8LengthInBytes %= (N - 2);
    return s;
}

// Runs one operation at capacity N inside a temporary-memory scope, then balances the blocks left
// against what that operation may hand back.
template <int N>
void FuzzCapacity(fuzzing::Input& in, uint8_t op) {
    const auto& text = refhost::Deliverable::Load("kovreltext");
    const std::string n = std::to_string(N);
    auto& host = refhost::Host::Instance();
    // Taken before the scope opens, so the last check can demand the same count once the scope has
    // closed.
    const int64_t tempBefore = host.Stats(Kovrel::kAllocatorTemp).liveBlocks;
    refhost::Host::TempScope scope;
    auto start = ReadString<N>(in);
    bool aborted = false;
    int64_t expectedLeft = 0;  // temporary blocks the call legitimately hands back
    try {
        switch (op % 3) {
            case 0: {
                using Fn = testing_support::InterpolateEntry<N>;
                auto interpolate = text.Entry<Fn>(("Kovrel_FixedStringHelper_Interpolate_" + n).c_str());
                auto end = ReadString<N>(in);
                const float t = in.Value<float>();
                const uint8_t mode = in.Byte();
                const uint8_t rich = in.Byte();
                auto random = std::make_unique<Kovrel::Random>(Kovrel::Random{in.Value<uint32_t>()});
                auto custom = ReadString<64>(in);
                auto result = std::make_unique<FixedString<N>>();
                const uint8_t alias = in.Byte() % 3;
                // The output may be start or end itself, so the entry must also cope with
                // overwriting its own input: a byte of 4 gives alias 1, which is start.
                FixedString<N>* out = alias == 0 ? result.get() : alias == 1 ? start.get() : end.get();
                interpolate(start.get(), end.get(), t, mode, rich, random.get(), custom.get(), out);
                CheckValid(*out, "Interpolate result");
                break;
            }
            case 1: {
                using Fn = testing_support::CharCountEntry<N>;
                auto count = text.Entry<Fn>(("Kovrel_FixedStringHelper_GetUtf8CharCount_" + n).c_str());
                const int32_t c = count(start.get());
                // A character takes at least one byte, so N - 3 bounds the count even when the
                // length field is arbitrary.
                if (c < 0 || c > N - 3) fuzzing::Finding("character count out of range");
                break;
            }
            default: {
                using Fn = testing_support::GetSymbolsEntry<N>;
                auto getSymbols = text.Entry<Fn>(("Kovrel_RichTextParser_GetSymbols_" + n).c_str());
                // Three of nine slots pick plain 2, favouring runs that get past the allocator
                // check. The comparisons below mask to the low 16 bits, so 0x10002 counts as 2
                // there.
                static constexpr int32_t kAllocators[] = {2, 2, 2, 4, 0, 1, 64, 300, 0x10002};
                const int32_t allocator = kAllocators[in.Byte() % 9];
                Kovrel::UnsafeListHeader list{};
                // Starts negative so that a normal return without a written count is reported.
                int32_t charCount = -1;
                getSymbols(start.get(), allocator, &list, &charCount);
                if (list.length < 0 || list.length > list.capacity) fuzzing::Finding("symbol list length");
                if (charCount < 0 || charCount > N) fuzzing::Finding("symbol char count");
                // A temporary list stays allocated for the scope to count; a null pointer means no
                // block.
                if ((allocator & 0xFFFF) == Kovrel::kAllocatorTemp && list.ptr != nullptr) expectedLeft = 1;
                if ((allocator & 0xFFFF) == Kovrel::kAllocatorPersistent && list.ptr != nullptr) {
                    // Persistent memory is outside the temporary scope, so it must be freed here
                    // or it would pile up across inputs.
                    reinterpret_cast<FreeFn>(refhost::Host::Resolve(kFreeTracked))(list.ptr, allocator & 0xFFFF);
                }
                break;
            }
        }
    } catch (const refhost::HostAbort& abort) {
        // An aborted call may not have reached its own cleanup, so only the leftover count is
        // excused; the final live-block comparison still applies.
        aborted = true;
        fuzzing::CheckAbort(abort, {{kAllocatorType, kNoneOrInvalid}, {kAllocatorType, kNotValid}});
    }
    const int64_t left = scope.Close();
    if (!aborted && left != expectedLeft) fuzzing::Finding("a call left temporary memory behind");
    if (host.Stats(Kovrel::kAllocatorTemp).liveBlocks != tempBefore) fuzzing::Finding("temporary memory left");
}

}  // namespace

// The first byte picks the capacity and the second the operation: 7 then 4 gives 128 bytes and the
// character count. Reordering these reads or cases changes what saved inputs exercise.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzing::Input in(data, size);
    const uint8_t selector = in.Byte();
    const uint8_t op = in.Byte();
    switch (selector % 5) {
        case 0: FuzzCapacity<32>(in, op); break;
        case 1: FuzzCapacity<64>(in, op); break;
        case 2: FuzzCapacity<128>(in, op); break;
        case 3: FuzzCapacity<512>(in, op); break;
        default: FuzzCapacity<4096>(in, op); break;
    }
    return 0;
}
