#pragma once
// What the searches may spend together: bytes held at once, wall-clock time, and a cancel flag set from
// another thread. Passing any of them ends a search with an Interrupted exception that names which.
// Searches on several threads share one budget; each thread may also be told to give up its search.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "route/Planner.h"

namespace route {

struct Interrupted {
    PlanOutcome outcome; // OverBudget or Cancelled
    Budget exceeded;     // Budget::None for Cancelled
};

// A search on another thread whose answer is no longer needed ends with this.
struct Abandoned {};

class PlanBudget {
public:
    PlanBudget(std::size_t memoryBudget, std::chrono::milliseconds timeBudget, const std::atomic<bool>* cancel);

    // Before `bytes` more are taken.
    void Take(std::size_t bytes);
    // Takes `bytes` when they fit in the budget; false, taking nothing, when they do not.
    bool TryTake(std::size_t bytes);
    void Give(std::size_t bytes) { held_ -= bytes; }
    std::size_t Held() const { return held_; }
    std::size_t Peak() const { return peak_; }

    // Called once per unit of work; looks at the clock and the cancel flags every so often.
    void Tick()
    {
        thread_local std::uint64_t ticks = 0;
        if (++ticks % TicksPerLook == 0)
            Look();
    }

    // The search on this thread ends with Abandoned once `flag` is set (nullptr: never).
    static void AbandonOn(const std::atomic<bool>* flag);

private:
    static constexpr std::uint64_t TicksPerLook = 1024;
    void Look() const;

    std::size_t budget_;
    std::atomic<std::size_t> held_{0};
    std::atomic<std::size_t> peak_{0};
    std::chrono::steady_clock::time_point deadline_;
    const std::atomic<bool>* cancel_;
};

// Bytes taken from a budget, given back when the charge goes; it moves with what holds it.
class BudgetCharge {
public:
    BudgetCharge() = default;
    // Takes nothing: `bytes` must have been taken already.
    BudgetCharge(PlanBudget& budget, std::size_t bytes) : budget_(&budget), bytes_(bytes) {}
    BudgetCharge(BudgetCharge&& other) noexcept
        : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0))
    {
    }
    BudgetCharge& operator=(BudgetCharge&& other) noexcept
    {
        if (this != &other) {
            GiveAll();
            budget_ = std::exchange(other.budget_, nullptr);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    ~BudgetCharge() { GiveAll(); }
    BudgetCharge(const BudgetCharge&) = delete;
    BudgetCharge& operator=(const BudgetCharge&) = delete;

    // Gives `bytes` of the charge back now.
    void Give(std::size_t bytes)
    {
        budget_->Give(bytes);
        bytes_ -= bytes;
    }

private:
    void GiveAll()
    {
        if (budget_)
            budget_->Give(bytes_);
        budget_ = nullptr;
        bytes_ = 0;
    }

    PlanBudget* budget_ = nullptr;
    std::size_t bytes_ = 0;
};

// A vector whose growth is charged to the budget before it happens, the old buffer included.
template <class T>
class BudgetVector {
public:
    explicit BudgetVector(PlanBudget& budget) : budget_(&budget) {}
    BudgetVector(BudgetVector&& other) noexcept
        : budget_(other.budget_), items_(std::move(other.items_)), charged_(std::exchange(other.charged_, 0))
    {
    }
    ~BudgetVector() { Release(); }
    BudgetVector(const BudgetVector&) = delete;
    BudgetVector& operator=(const BudgetVector&) = delete;
    BudgetVector& operator=(BudgetVector&&) = delete;

    void push_back(T value)
    {
        if (items_.size() == items_.capacity()) {
            const std::size_t grown = std::max<std::size_t>(16, items_.capacity() * 2);
            budget_->Take(grown * sizeof(T));
            items_.reserve(grown);
            budget_->Give(charged_);
            charged_ = grown * sizeof(T);
        }
        items_.push_back(value);
    }
    bool empty() const { return items_.empty(); }
    std::size_t size() const { return items_.size(); }
    T& back() { return items_.back(); }
    T& operator[](std::size_t i) { return items_[i]; }
    void pop_back() { items_.pop_back(); }
    void clear() { items_.clear(); } // keeps the room, and its charge
    void Release()
    {
        std::vector<T>().swap(items_);
        budget_->Give(charged_);
        charged_ = 0;
    }

private:
    PlanBudget* budget_;
    std::vector<T> items_;
    std::size_t charged_ = 0;
};

} // namespace route
