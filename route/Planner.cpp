#include "route/Planner.h"

#include <atomic>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "route/ExactSearch.h"
#include "route/FirstSearch.h"
#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/StateTable.h"
#include "route/StopTest.h"

namespace route {
namespace {

constexpr std::uint64_t ProgressEvery = 1u << 16;
// The greedy searches that find a route soon on a large map, one after another while each finds one:
// the weights of the lines and the bound, and how many states each may settle before it gives up.
constexpr FirstSearch::Weights GreedyWeights[] = {{1, 3}, {1, 2}, {2, 3}, {4, 5}, {8, 9}};
constexpr std::uint64_t GreedySettles = std::uint64_t{1} << 22;
// Up to this many cells a second thread costs more than it saves.
constexpr std::size_t SmallMap = std::size_t{1} << 16;
// A car state this far from any map is none the window can reach; its sums would not stay exact.
constexpr long long FarthestFrom = 1LL << 24;

// The route replayed under the whole rule from the origin: whether it keeps it and ends on a goal.
bool KeepsTheRules(const Track& track, const Origin& origin, const std::vector<Acceleration>& route)
{
    RouteDrive drive(track, {static_cast<int>(origin.x), static_cast<int>(origin.y)},
                     {static_cast<int>(origin.vx), static_cast<int>(origin.vy)});
    for (const Acceleration a : route) {
        if (a == Acceleration{0, 0} && drive.BoxedIn()) {
            drive.Stop();
            continue;
        }
        const Landing landing = drive.Classify(a);
        if (landing != Landing::Free && landing != Landing::Goal)
            return false;
        drive.Move(a);
    }
    return !route.empty() && drive.OnGoal();
}

// Searches on a thread of their own, given up when they are no longer wanted; they hand what they find
// over themselves. A budget that ends them ends them quietly; any other failure is thrown again by Stop.
class OnTheSide {
public:
    explicit OnTheSide(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              PlanBudget::AbandonOn(&abandon_);
              try {
                  work();
              } catch (const Interrupted&) {
              } catch (const Abandoned&) {
              } catch (...) {
                  failure_ = std::current_exception();
              }
          })
    {
    }
    ~OnTheSide()
    {
        abandon_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    OnTheSide(const OnTheSide&) = delete;
    OnTheSide& operator=(const OnTheSide&) = delete;

    // Gives the searches up and waits for them to end.
    void Stop()
    {
        abandon_ = true;
        thread_.join();
        if (failure_)
            std::rethrow_exception(failure_);
    }

private:
    std::atomic<bool> abandon_{false};
    std::exception_ptr failure_;
    std::thread thread_;
};

class Planning {
public:
    Planning(const Track& track, const PlanOptions& options)
        : track_(track), options_(options), budget_(options.memoryBudget, options.timeBudget, options.cancel)
    {
    }

    PlanResult Run()
    {
        PlanResult result;
        try {
            Decide(result);
        } catch (const Interrupted& interrupted) {
            result.outcome = interrupted.outcome;
            result.exceeded = interrupted.exceeded;
            result.lowerBound = proven_;
            if (best_.found) {
                result.route = best_.route;
            }
        }
        if (result.outcome == PlanOutcome::Route)
            result.lowerBound = static_cast<int>(result.route.size());
        if (result.outcome == PlanOutcome::NoRoute || result.outcome == PlanOutcome::NoStart)
            result.route.clear();
        result.lines = static_cast<int>(result.route.size());
        result.stops = CountStops(result.route);
        result.moves = result.lines - result.stops;
        result.settled = settled_;
        result.peakBytes = budget_.Peak();
        return result;
    }

private:
    // A "0,0" line is a stop where the vehicle is boxed in; elsewhere it is a move that keeps the velocity.
    int CountStops(const std::vector<Acceleration>& route) const
    {
        if (route.empty() || !origin_)
            return 0;
        RouteDrive drive(track_, {static_cast<int>(origin_->x), static_cast<int>(origin_->y)},
                         {static_cast<int>(origin_->vx), static_cast<int>(origin_->vy)});
        int stops = 0;
        for (const Acceleration a : route) {
            if (a == Acceleration{0, 0} && drive.BoxedIn()) {
                drive.Stop();
                ++stops;
            } else {
                drive.Move(a);
            }
        }
        return stops;
    }

    void Decide(PlanResult& result)
    {
        origin_ = OriginOf();
        if (!origin_) {
            result.outcome = PlanOutcome::NoStart;
            return;
        }
        result.outcome = PlanOutcome::NoRoute;
        if (!track_.HasGoal())
            return;
        budget_.Take(track_.CellCount()); // the track itself
        const StateSpace space(track_.Width(), track_.Height(),
                               {static_cast<int>(origin_->vx), static_cast<int>(origin_->vy)});
        // The goals' box within reach is proven at once, before the bounds that take a while.
        proven_ = MovesToGoals(GoalBoxOf(track_),
                               {static_cast<int>(origin_->x), static_cast<int>(origin_->y),
                                static_cast<int>(origin_->vx), static_cast<int>(origin_->vy)},
                               1);
        const StopTest stops(track_, budget_);
        const LowerBound bound(track_, space, *origin_, budget_);

        // On a large map, greedy searches on the other core find a route soon, so that a budget that
        // ends the proof still leaves a route to drive, and the exact search a route to beat.
        std::optional<OnTheSide> soon;
        if (track_.CellCount() > SmallMap) {
            soon.emplace([&] {
                for (const FirstSearch::Weights weights : GreedyWeights)
                    if (!Offer(Greedy(space, bound, stops, weights)))
                        break;
            });
        }
        // The loose reading allows every stop the rules allow, so what it rules out is ruled out; the
        // tight reading's stops are all real ones, so its route is often one the rules allow, a route to
        // beat when the loose one is not.
        FirstRoute loose;
        try {
            loose = First(space, bound, stops, StopReading::Loose, true);
        } catch (const Interrupted&) {
            if (soon)
                soon->Stop();
            throw;
        }
        if (soon)
            soon->Stop();
        if (!loose.found)
            return; // no route at all
        if (KeepsTheRules(track_, *origin_, loose.route)) {
            result.route = loose.route;
            result.outcome = PlanOutcome::Route;
            return;
        }
        Offer(First(space, bound, stops, StopReading::Tight, false));
        if (best_.found && best_.lines == loose.lines && best_.stops == loose.stops) {
            result.route = best_.route;
            result.outcome = PlanOutcome::Route;
            return;
        }
        const int lowerBound = proven_;
        result.exactSearch = true;
        ExactSearch exact(track_, space, bound, stops, budget_, [this](int deepened, int bestLines) {
            proven_ = deepened;
            Report(deepened, bestLines);
        });
        int deepened = lowerBound;
        exact.Run(*origin_, lowerBound, best_, deepened);
        settled_ += exact.Tried();
        if (best_.found) {
            result.route = best_.route;
            result.outcome = PlanOutcome::Route;
        }
    }

    // Keeps `candidate` as the best route found so far when it keeps the rules and beats the one kept;
    // whether it keeps the rules.
    bool Offer(const FirstRoute& candidate)
    {
        if (!candidate.found || !KeepsTheRules(track_, *origin_, candidate.route))
            return false;
        const std::lock_guard<std::mutex> lock(bestMutex_);
        if (!best_.found || std::pair(candidate.lines, candidate.stops) < std::pair(best_.lines, best_.stops)) {
            best_ = candidate;
            bestLines_ = candidate.lines;
        }
        return true;
    }

    // A route that keeps the tight reading's stops, soon, or none when it takes too many states.
    FirstRoute Greedy(const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                      FirstSearch::Weights weights)
    {
        struct GaveUp {};
        std::uint64_t settled = 0;
        FirstSearch search(track_, space, bound, stops, StopReading::Tight, budget_, [&](int) {
            // Never at the cost of the search that proves, which needs the memory more.
            if (++settled > GreedySettles || budget_.Held() > options_.memoryBudget / 2)
                throw GaveUp{};
        });
        FirstRoute route;
        try {
            route = search.Greedy(*origin_, weights);
        } catch (const GaveUp&) {
        }
        settled_ += settled;
        return route;
    }

    // `proves`: the search's bound is a proven one, and it reports progress (on the planning thread).
    FirstRoute First(const StateSpace& space, const LowerBound& bound, const StopTest& stops, StopReading reading,
                     bool proves)
    {
        int reached = 0;
        std::uint64_t settled = 0;
        // Counted here and added now and then, so that two searches do not share a cache line per state.
        const auto addSettled = [&] {
            settled_ += settled % ProgressEvery;
            settled = 0;
        };
        FirstSearch search(track_, space, bound, stops, reading, budget_, [&](int f) {
            if (++settled % ProgressEvery != 0)
                return;
            settled_ += ProgressEvery;
            if (proves) {
                proven_ = f;
                Report(f, bestLines_);
            }
        });
        FirstRoute route;
        try {
            route = search.Run(*origin_, reached);
        } catch (...) {
            addSettled();
            if (proves)
                proven_ = reached; // what was reached before the budget ended the search
            throw;
        }
        addSettled();
        if (proves)
            proven_ = reached;
        return route;
    }

    void Report(int bound, int bestLines)
    {
        if (options_.progress)
            options_.progress({settled_.load(), bound, budget_.Held(), bestLines});
    }

    std::optional<Origin> OriginOf() const
    {
        if (options_.from) {
            const PlanFrom& from = *options_.from;
            for (const long long c : {from.position.x, from.position.y, from.velocity.x, from.velocity.y})
                if (std::llabs(c) >= FarthestFrom)
                    throw std::invalid_argument("planner: a present state far beyond any map");
            return Origin{from.position.x, from.position.y, from.velocity.x, from.velocity.y};
        }
        if (!track_.Start())
            return std::nullopt;
        return Origin{track_.Start()->x, track_.Start()->y, 0, 0};
    }

    const Track& track_;
    const PlanOptions& options_;
    PlanBudget budget_;
    std::optional<Origin> origin_;
    std::mutex bestMutex_; // best_ while the search on the side may offer a route
    FirstRoute best_;
    std::atomic<int> bestLines_{0}; // best_.lines, for the progress line
    std::atomic<int> proven_{0};
    std::atomic<std::uint64_t> settled_{0};
};

} // namespace

PlanResult Plan(const Track& track, const PlanOptions& options)
{
    return Planning(track, options).Run();
}

} // namespace route
