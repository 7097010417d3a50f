/*
 * Charges bytes to a limit shared by threads through atomic counters, and ends a search by
 * exception on memory, deadline, cancel or its own thread's abandon flag.
 */
#include "route/PlanBudget.h"

namespace route {

PlanBudget::PlanBudget(std::size_t memoryBudget, std::chrono::milliseconds timeBudget, const std::atomic<bool>* cancel)
    : budget_(memoryBudget), cancel_(cancel)
{
    const auto now = std::chrono::steady_clock::now();
    // A budget too large for the clock means no deadline at all.
    deadline_ = timeBudget >= std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::time_point::max() - now)
                    ? std::chrono::steady_clock::time_point::max()
                    : now + timeBudget;
}

namespace {
// Per thread, not per budget: the flag is not owned and must outlive the ticks made here.
thread_local const std::atomic<bool>* abandonOn = nullptr;
} // namespace

void PlanBudget::Take(std::size_t bytes)
{
    if (!TryTake(bytes))
        throw Interrupted{PlanOutcome::OverBudget, Budget::Memory};
}

bool PlanBudget::TryTake(std::size_t bytes)
{
    const std::size_t before = held_.fetch_add(bytes);
    // Testing `bytes` first keeps the subtraction from wrapping. With a budget of 100 and 70 held,
    // 40 more fails, as 70 > 60.
    if (bytes > budget_ || before > budget_ - bytes) {
        held_ -= bytes;
        return false;
    }
    const std::size_t now = before + bytes;
    std::size_t peak = peak_;
    // A failed exchange reloads `peak`, so a higher peak from another thread ends the loop.
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {}
    return true;
}

void PlanBudget::AbandonOn(const std::atomic<bool>* flag)
{
    abandonOn = flag;
}

void PlanBudget::Look() const
{
    // Checked first, so an unwanted search ends as Abandoned even past the deadline.
    if (abandonOn && abandonOn->load(std::memory_order_relaxed))
        throw Abandoned{};
    if (cancel_ && cancel_->load(std::memory_order_relaxed))
        throw Interrupted{PlanOutcome::Cancelled, Budget::None};
    if (std::chrono::steady_clock::now() >= deadline_)
        throw Interrupted{PlanOutcome::OverBudget, Budget::Time};
}

} // namespace route
