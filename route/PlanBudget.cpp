#include "route/PlanBudget.h"

namespace route {

PlanBudget::PlanBudget(std::size_t memoryBudget, std::chrono::milliseconds timeBudget,
                       const std::atomic<bool>* cancel)
    : budget_(memoryBudget), cancel_(cancel)
{
    const auto now = std::chrono::steady_clock::now();
    // A budget too large for the clock means no deadline at all.
    deadline_ = timeBudget >= std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::time_point::max() - now)
                    ? std::chrono::steady_clock::time_point::max()
                    : now + timeBudget;
}

void PlanBudget::Take(std::size_t bytes)
{
    if (bytes > budget_ || held_ > budget_ - bytes)
        throw Interrupted{PlanOutcome::OverBudget, Budget::Memory};
    held_ += bytes;
    peak_ = std::max(peak_, held_);
}

void PlanBudget::Look() const
{
    if (cancel_ && cancel_->load(std::memory_order_relaxed))
        throw Interrupted{PlanOutcome::Cancelled, Budget::None};
    if (std::chrono::steady_clock::now() >= deadline_)
        throw Interrupted{PlanOutcome::OverBudget, Budget::Time};
}

} // namespace route
