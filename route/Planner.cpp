#include "route/Planner.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "route/ExactSearch.h"
#include "route/FirstSearch.h"
#include "route/LandingWave.h"
#include "route/LowerBounds.h"
#include "route/PlanBudget.h"
#include "route/SpeedField.h"
#include "route/StateTable.h"
#include "route/StopTest.h"

namespace route {
namespace {

constexpr std::uint64_t ProgressEvery = 1u << 16;
// The greedy searches that find a route soon on a large map, one after another while each finds one:
// the weights of the lines and the bound, and how many states each may settle before it gives up.
constexpr FirstSearch::Weights GreedyWeights[] = {{1, 3}, {1, 2}, {2, 3}, {4, 5}};
constexpr std::uint64_t GreedySettles = std::uint64_t{1} << 22;
// How long the greedy searches wait for the bounds that know the velocity before they set out with the
// cells' bound: where those are made sooner the proof is usually quick, and a greedy search with the
// cells' bound would only add its table to the plan's peak.
constexpr std::chrono::milliseconds GreedyWaitsForTheBound{2000};
// How often, in states settled, a greedy search looks whether a stronger bound to steer it is made.
constexpr std::uint64_t StrongerLookEvery = 4096;
// Up to this many cells a second thread costs more than it saves.
constexpr std::size_t SmallMap = std::size_t{1} << 16;
// A car state this far from any map is none the window can reach; its sums would not stay exact.
constexpr long long FarthestFrom = 1LL << 24;
// The landing wave gives up beyond this many states, where the route to beat is far above the bound.
constexpr std::size_t WaveStates = std::size_t{1} << 23;

struct Replayed {
    bool keepsTheRules = false; // every line lands or stops as the rules say, and the last on a goal
    int stops = 0;              // the "0,0" lines where the vehicle is boxed in, up to the first fault
};

// The route replayed under the whole rule from the origin. A "0,0" line is a stop where the vehicle is
// boxed in; elsewhere it is a move that keeps the velocity.
Replayed Replay(const Track& track, const Origin& origin, const std::vector<Acceleration>& route)
{
    RouteDrive drive(track, {static_cast<int>(origin.x), static_cast<int>(origin.y)},
                     {static_cast<int>(origin.vx), static_cast<int>(origin.vy)});
    Replayed replayed;
    for (const Acceleration a : route) {
        if (a == Acceleration{0, 0} && drive.BoxedIn()) {
            drive.Stop();
            ++replayed.stops;
            continue;
        }
        const Landing landing = drive.Classify(a);
        if (landing != Landing::Free && landing != Landing::Goal)
            return replayed;
        drive.Move(a);
    }
    replayed.keepsTheRules = !route.empty() && drive.OnGoal();
    return replayed;
}

bool KeepsTheRules(const Track& track, const Origin& origin, const std::vector<Acceleration>& route)
{
    return Replay(track, origin, route).keepsTheRules;
}

// The search on the side gave its memory up to the search that proves, which needs it more.
struct YieldedMemory {};

// A search on a thread of its own, given up when its answer is no longer wanted. A budget that ends it
// leaves no answer, and so does yielding its memory; any other failure is thrown again by Wait.
class TightOnTheSide {
public:
    explicit TightOnTheSide(std::function<FirstRoute()> search)
        : thread_([this, search = std::move(search)] {
              PlanBudget::AbandonOn(&abandon_);
              try {
                  answer_ = search();
              } catch (const Interrupted&) {
              } catch (const Abandoned&) {
              } catch (const YieldedMemory&) {
                  yielded_ = true;
              } catch (...) {
                  failure_ = std::current_exception();
              }
          })
    {
    }
    ~TightOnTheSide()
    {
        abandon_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    TightOnTheSide(const TightOnTheSide&) = delete;
    TightOnTheSide& operator=(const TightOnTheSide&) = delete;

    std::optional<FirstRoute> Wait()
    {
        thread_.join();
        if (failure_)
            std::rethrow_exception(failure_);
        return answer_;
    }

    // After Wait: the search gave its memory up before it had an answer.
    bool Yielded() const { return yielded_; }

    // Gives the search up; its answer if it had one already.
    std::optional<FirstRoute> Stop()
    {
        abandon_ = true;
        return Wait();
    }

private:
    std::atomic<bool> abandon_{false};
    std::optional<FirstRoute> answer_;
    bool yielded_ = false;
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
        // Every route given keeps the rules, so its replay counts all its stops.
        result.stops = origin_ ? Replay(track_, *origin_, result.route).stops : 0;
        result.moves = result.lines - result.stops;
        result.settled = settled_;
        result.peakBytes = budget_.Peak();
        return result;
    }

private:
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
        const bool large = track_.CellCount() > SmallMap;
        // The cells' bound first, and the bounds that know the velocity from it: on a large map those take
        // a while, and the quick searches for a route set out with the cells' bound alone, beside them.
        std::optional<SpeedField> speeds(std::in_place, track_, space.MaxVx(), space.MaxVy(), *origin_, budget_);
        const LowerBound cells(track_, *speeds, budget_);
        if (large) {
            const int fromOrigin = cells.At({static_cast<int>(origin_->x), static_cast<int>(origin_->y),
                                             static_cast<int>(origin_->vx), static_cast<int>(origin_->vy)});
            proven_ = std::max(proven_.load(), fromOrigin);
        }
        std::optional<LowerBound> bound;
        std::promise<const LowerBound*> boundMade;
        const std::shared_future<const LowerBound*> boundSoon = boundMade.get_future().share();

        // The loose reading allows every stop the rules allow, so what it rules out is ruled out; the
        // tight reading's stops are all real ones, so its route is often one the rules allow, a route to
        // beat when the loose one is not. On a large map both run at once, one on each core; on a small
        // one the tight search runs only when it is needed.
        std::atomic<bool> tightWanted{false}; // before the search on the side, which asks it to the end
        std::optional<TightOnTheSide> tight;
        const auto tightSearch = [&](const LowerBound& steering, std::size_t yieldAt) {
            return First(space, steering, stops, StopReading::Tight, false, yieldAt);
        };
        if (large) {
            // First a route soon, so that a budget that ends the proof still leaves a route to drive.
            // The tight search beside the loose one holds at most half the memory, which the loose one
            // then has to itself: it is the one that proves.
            // Each greedy search is steered by the strongest bound made so far: one that set out with the
            // cells' bound alone sets out again once the bounds that know the velocity are made.
            // Once the loose route breaks the rules the tight route is wanted at once, and the greedy
            // searches give way to it.
            tight.emplace([&] {
                const auto boundIsMade = [&] {
                    return boundSoon.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                };
                const auto wanted = [&] { return tightWanted.load(); };
                boundSoon.wait_for(GreedyWaitsForTheBound);
                for (const FirstSearch::Weights weights : GreedyWeights) {
                    std::optional<FirstRoute> found;
                    if (!boundIsMade())
                        found = Greedy(space, cells, stops, weights, [&] { return boundIsMade() || wanted(); });
                    if (!found && !wanted())
                        found = Greedy(space, *boundSoon.get(), stops, weights, wanted);
                    if (!found || !Offer(*found))
                        break;
                }
                return tightSearch(*boundSoon.get(), options_.memoryBudget / 2);
            });
        }
        FirstRoute loose;
        try {
            bound.emplace(cells, track_, *speeds, *origin_, budget_);
            speeds.reset();
            boundMade.set_value(&*bound);
            loose = First(space, *bound, stops, StopReading::Loose, true);
        } catch (const Interrupted&) {
            // Past a budget: the tight route, if it was found in time, is the best found so far.
            LetTheSideGo(bound, cells, boundMade);
            if (tight)
                TakeIfItKeepsTheRules(tight->Stop());
            throw;
        } catch (...) {
            LetTheSideGo(bound, cells, boundMade);
            throw;
        }
        if (!loose.found)
            return; // no route at all
        if (KeepsTheRules(track_, *origin_, loose.route)) {
            result.route = loose.route;
            result.outcome = PlanOutcome::Route;
            return;
        }
        tightWanted = true;
        std::optional<FirstRoute> side = tight ? tight->Wait() : std::nullopt;
        if (!tight || tight->Yielded())
            side = tightSearch(*bound, 0);
        TakeIfItKeepsTheRules(side);
        if (best_.found && best_.lines == loose.lines && best_.stops == loose.stops)
            return WithTheBest(result);
        result.exactSearch = true;
        if (best_.found && !MayBeBeaten(space, *bound, stops))
            return WithTheBest(result);
        const int lowerBound = proven_;
        ExactSearch exact(track_, space, *bound, stops, budget_, [this](int deepened, int bestLines) {
            proven_ = deepened;
            Report(deepened, bestLines);
        });
        int deepened = lowerBound;
        try {
            exact.Run(*origin_, lowerBound, best_, deepened);
        } catch (...) {
            settled_ += exact.Tried(); // a budget that ends it counts what it tried as well
            throw;
        }
        settled_ += exact.Tried();
        if (best_.found)
            WithTheBest(result);
    }

    // The best route found is the answer.
    void WithTheBest(PlanResult& result) const
    {
        result.route = best_.route;
        result.outcome = PlanOutcome::Route;
    }

    // Whether a route may still beat the best one found; if so, the landing wave's bound is kept.
    bool MayBeBeaten(const StateSpace& space, const LowerBound& bound, const StopTest& stops)
    {
        LandingWave wave(track_, space, bound, stops, budget_);
        const WaveVerdict verdict = wave.Beats(*origin_, best_.lines, best_.stops, WaveStates);
        settled_ += wave.Reached();
        if (verdict.noneBeats)
            return false;
        proven_ = std::max(proven_.load(), verdict.atLeast);
        Report(proven_, bestLines_);
        return true;
    }

    // The search on the side waits for the bound that knows the velocity once it has its route; when that
    // bound was never made, it is given the cells' bound, to give up with.
    static void LetTheSideGo(const std::optional<LowerBound>& bound, const LowerBound& cells,
                             std::promise<const LowerBound*>& boundMade)
    {
        if (!bound)
            boundMade.set_value(&cells);
    }

    void TakeIfItKeepsTheRules(const std::optional<FirstRoute>& candidate)
    {
        if (candidate)
            Offer(*candidate);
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

    // A route that keeps the tight reading's stops, soon, or none (found false) when it takes too many
    // states. The search ends with nothing (nullopt) once `outdated()`, which it asks now and then, so
    // that it can set out again steered by a stronger bound, or give way to the tight search.
    std::optional<FirstRoute> Greedy(const StateSpace& space, const LowerBound& bound, const StopTest& stops,
                                     FirstSearch::Weights weights, const std::function<bool()>& outdated = {})
    {
        struct GaveUp {};
        struct Outdated {};
        std::uint64_t settled = 0;
        FirstSearch search(track_, space, bound, stops, StopReading::Tight, budget_, [&](int) {
            // Never at the cost of the search that proves, which needs the memory more.
            if (++settled > GreedySettles || budget_.Held() > options_.memoryBudget / 2)
                throw GaveUp{};
            if (outdated && settled % StrongerLookEvery == 0 && outdated())
                throw Outdated{};
        });
        std::optional<FirstRoute> route(std::in_place);
        try {
            *route = search.Greedy(*origin_, weights);
        } catch (const GaveUp&) {
        } catch (const Outdated&) {
            route.reset();
        }
        settled_ += settled;
        return route;
    }

    // `proves`: the search's bound is a proven one, and it reports progress (on the planning thread).
    // `yieldAt` (0: never): the search ends with YieldedMemory once the searches hold more than that.
    FirstRoute First(const StateSpace& space, const LowerBound& bound, const StopTest& stops, StopReading reading,
                     bool proves, std::size_t yieldAt = 0)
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
            if (yieldAt != 0 && budget_.Held() > yieldAt)
                throw YieldedMemory{};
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
