// The reference host's worker pool.
//
//   caller                               pool thread k (1 <= k < W)
//   task_, context_, workers_ = ...      spin ~50 us on slots_[k], then sleep on it
//   slots_[1..W-1] = offer (even)        sees offer: claim (offer -> offer + 1)
//   wake slots 1, 2                        wake slots 2k+1, 2k+2
//   task(context, 0)                       task(context, k); ++finished_
//   claim every index still offered,
//     run it here; ++finished_
//   wait until finished_ == W - 1
//
// Threads are started once and never joined: the pool lives until the
// process ends (a sleeping thread costs nothing, and tearing threads down in
// static destructors races with tests that still run entries).
#include <algorithm>
#include <chrono>
#include <thread>

#include <immintrin.h>

#include "refhost/HostState.h"

namespace refhost::detail {

namespace {

thread_local bool t_insideRun = false;

// How long a waiting thread keeps polling before it sleeps. Back-to-back runs
// (a frame's update entries, a benchmark loop) find the workers still awake.
constexpr auto kSpinBudget = std::chrono::microseconds(50);

// Returns once word != old.
template <class Atomic, class Value>
void SpinThenWait(const Atomic& word, Value old) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (word.load(std::memory_order_acquire) != old) return;
            _mm_pause();
        }
        if (std::chrono::steady_clock::now() - start > kSpinBudget) break;
    }
    while (word.load(std::memory_order_acquire) == old) word.wait(old, std::memory_order_acquire);
}

}  // namespace

int PoolSize() {
    static const int size = std::max(2, static_cast<int>(std::thread::hardware_concurrency()));
    return size;
}

bool WorkerPool::InsideRun() { return t_insideRun; }

WorkerPool::WorkerPool(int size) : size_(std::max(size, 1)), slots_(new Slot[static_cast<size_t>(std::max(size, 1))]) {
    for (int k = 1; k < size_; ++k) std::thread([this, k] { WorkerMain(k); }).detach();
}

void WorkerPool::WakeChildren(int index, int workers) {
    for (int child = 2 * index + 1; child <= 2 * index + 2 && child < workers; ++child) slots_[child].state.notify_one();
}

void WorkerPool::WorkerMain(int index) {
    t_insideRun = true;
    Slot& slot = slots_[index];
    uint32_t seen = slot.state.load(std::memory_order_acquire);
    for (;;) {
        SpinThenWait(slot.state, seen);
        uint32_t offer = slot.state.load(std::memory_order_acquire);
        seen = offer;
        if ((offer & 1u) != 0) continue;  // the caller took this index already
        if (!slot.state.compare_exchange_strong(offer, offer + 1, std::memory_order_acq_rel)) {
            seen = offer;
            continue;
        }
        seen = offer + 1;
        // The run cannot end before this index is finished: its fields are stable.
        const int workers = workers_;
        WakeChildren(index, workers);
        task_(context_, index);
        if (finished_.fetch_add(1, std::memory_order_acq_rel) + 1 == workers - 1) finished_.notify_one();
    }
}

void WorkerPool::Run(int workers, Task task, void* context) {
    workers = std::clamp(workers, 1, size_);
    std::lock_guard<std::mutex> lock(runMutex_);
    task_ = task;
    context_ = context;
    workers_ = workers;
    finished_.store(0, std::memory_order_relaxed);
    const uint32_t offer = ++generation_ * 2u;  // even, never the initial 1
    for (int k = 1; k < workers; ++k) slots_[k].state.store(offer, std::memory_order_release);
    WakeChildren(0, workers);

    t_insideRun = true;
    task(context, 0);
    // Indices whose thread has not started yet are run here instead of waited for.
    for (int k = workers - 1; k >= 1; --k) {
        uint32_t expected = offer;
        if (slots_[k].state.compare_exchange_strong(expected, offer + 1, std::memory_order_acq_rel)) {
            task(context, k);
            finished_.fetch_add(1, std::memory_order_acq_rel);
        }
    }
    t_insideRun = false;

    for (int32_t done = finished_.load(std::memory_order_acquire); done != workers - 1;
         done = finished_.load(std::memory_order_acquire)) {
        SpinThenWait(finished_, done);
    }
}

}  // namespace refhost::detail
