/*
 * Keeps two ways over the map, the drive so far and one shown route or log, together with a
 * caption. The window's handlers report loads, starts and steps, and each report first drops a
 * running plan. A plan runs on its own thread over a PlanJob shared with the window's thread:
 * atomics carry the progress one way and the cancel flag the other, and a timer turns the progress
 * into the caption. A queued call then hands the job to PlanEnded, which joins the thread before
 * it reads the result and discards a job that is no longer the current one.
 */
#include "app/RouteOverlay.h"

#include <atomic>
#include <exception>
#include <string>
#include <thread>

#include <QFile>
#include <QPainter>

#include "app/RouteWays.h"
#include "car/CarState.h"
#include "files/ByteSource.h"
#include "map/Coordinates.h"
#include "route/LogCheck.h"
#include "route/Planner.h"
#include "route/RouteRules.h"
#include "route/RouteWords.h"

namespace app {

// One plan on its worker: the map copied when it was asked for, and what the worker reports.
struct PlanJob {
    PlanJob(const map::Grid& grid, RouteOverlay::Planner plan) : track(grid), planner(std::move(plan)) {}
    const route::Track track;
    const RouteOverlay::Planner planner;
    std::optional<route::PlanFrom> from;
    std::atomic<bool> cancel{false};
    std::atomic<std::uint64_t> settled{0};
    std::atomic<int> bound{0};
    std::atomic<int> bestLines{0};
    // Not atomic, and neither is the failure text: the worker writes them, and PlanEnded reads
    // them only after joining it.
    route::PlanResult result;
    std::string failure; // what went wrong, when the search threw
    std::thread worker;
};

namespace {

const QColor DriveColor(0x1b, 0x2a, 0x49);
const QColor RouteColor(0xa0, 0x10, 0x80);
const QColor LogColor(0x00, 0x5f, 0x6b);
// A first glance at the progress only once the plan has run this long: most plans end sooner.
constexpr int ProgressDelayMs = 400;
constexpr int ProgressIntervalMs = 250;

QString Number(long long n)
{
    return QString::number(n);
}

QString Lines(long long lines)
{
    return QString::fromStdString(route::Plural(lines, "řádek", "řádky", "řádků"));
}

QString LinesText(int lines, int moves, int stops)
{
    return QString::fromStdString(route::LinesText(lines, moves, stops));
}

QString BudgetText(route::Budget budget)
{
    switch (budget) {
    case route::Budget::Time:
        return QStringLiteral("časový limit");
    case route::Budget::Memory:
        return QStringLiteral("paměťový limit");
    case route::Budget::None:
        break;
    }
    return QStringLiteral("limit");
}

// What the caption says of a plan's result; `where` names where it started ("odsud", "ze startu").
QString PlanText(const route::PlanResult& r, const QString& where, bool hasGoal)
{
    switch (r.outcome) {
    case route::PlanOutcome::Route:
        return QStringLiteral("Nejkratší trasa %1: %2; kratší neexistuje.")
            .arg(where, LinesText(r.lines, r.moves, r.stops));
    case route::PlanOutcome::NoRoute:
        return hasGoal ? QStringLiteral("Žádná trasa nevede %1 do cíle.").arg(where)
                       : QStringLiteral("Mapa nemá cíl (C).");
    case route::PlanOutcome::NoStart:
        return QStringLiteral("Mapa nemá start (S).");
    case route::PlanOutcome::OverBudget:
        // A route found before the budget ran out is given with the gap still open: with 12 lines
        // found and a lower bound of 10, the shortest is said to have 10 to 12. Without one, only
        // the bound is known.
        if (r.lines > 0)
            return QStringLiteral("Nejlepší nalezená trasa %1: %2; nejkratší má %3 až %4, hledání překročilo %5.")
                .arg(where, LinesText(r.lines, r.moves, r.stops), Number(r.lowerBound), Lines(r.lines),
                     BudgetText(r.exceeded));
        return QStringLiteral("Trasa nenalezena, hledání překročilo %1; každá trasa %2 má nejméně %3.")
            .arg(BudgetText(r.exceeded), where, Lines(r.lowerBound));
    case route::PlanOutcome::Cancelled:
        break;
    }
    return {};
}

vcl::OverlayWay ToCells(const Way& way, int rowCount, const QColor& color, bool dashed)
{
    // The QPoint holds the column in x and the row in y.
    auto cell = [rowCount](map::MapPoint p) {
        const map::GridIndex index = map::ToGridIndex(p, rowCount);
        return QPoint(index.col, index.row);
    };
    vcl::OverlayWay cells;
    cells.color = color;
    cells.dashed = dashed;
    cells.landingDots = true;
    cells.cells.reserve(way.landings.size());
    for (const map::MapPoint p : way.landings)
        cells.cells.push_back(cell(p));
    for (const map::MapPoint p : way.stops)
        cells.stops.push_back(cell(p));
    if (way.fault)
        cells.fault = cell(*way.fault);
    return cells;
}

void RunPlan(PlanJob& job)
{
    route::PlanOptions options;
    options.from = job.from;
    options.cancel = &job.cancel;
    // Runs while the search does, off the window's thread, so it touches no widget and only stores
    // numbers. ShowProgress takes whatever was stored last, which may mix two reports.
    options.progress = [&job](const route::PlanProgress& progress) {
        job.settled = progress.settled;
        job.bound = progress.bound;
        job.bestLines = progress.bestLines;
    };
    // An exception that leaves a thread's function ends the whole program, so the error's text is
    // kept for PlanEnded to show.
    try {
        job.result = job.planner(job.track, options);
    } catch (const std::exception& error) {
        job.failure = error.what();
    }
}

} // namespace

RouteOverlay::RouteOverlay(vcl::TStringGrid& grid, const QFont& captionFont)
    : grid_(grid), captionFont_(captionFont),
      planner_([](const route::Track& track, const route::PlanOptions& options) { return route::Plan(track, options); })
{
    drive_.color = DriveColor;
    grid_.AddOverlay(this);
    progress_.setSingleShot(false);
    connect(&progress_, &QTimer::timeout, this, [this] { ShowProgress(); });
}

RouteOverlay::~RouteOverlay()
{
    // Off the grid first, so that it no longer paints from this object. Then each worker is told
    // to stop and joined, because destroying a thread that is still joinable ends the program and
    // the worker's last act uses this object. A PlanEnded call still queued is dropped by Qt along
    // with its receiver.
    grid_.RemoveOverlay(this);
    for (const auto& job : jobs_) {
        job->cancel = true;
        job->worker.join();
    }
}

QPoint RouteOverlay::VehicleCell() const
{
    // Reads the shared car state as it is now, so the handlers must report a start or a step after
    // the car has been updated.
    const map::GridIndex cell = map::ToGridIndex({car::Car.CarX, car::Car.CarY}, grid_.Grid().RowCount());
    return QPoint(cell.col, cell.row);
}

void RouteOverlay::MapLoaded(bool passed)
{
    // A failed load ends the plan too, but leaves the ways shown and the remembered map as they
    // were.
    CancelPlanning();
    if (!passed)
        return;
    ClearShown();
    drive_.cells.clear();
    drive_.stops.clear();
    // Until the start is located again, steps add nothing to the line and a plan is given no state
    // of the vehicle to begin from.
    driving_ = false;
    loaded_ = grid_.Grid();
    // The copy only reads; the grid's view listens to the grid itself.
    loaded_->SetListener(nullptr);
    grid_.viewport()->update();
}

void RouteOverlay::StartLocated()
{
    CancelPlanning();
    ClearShown();
    // The line begins with one cell, so while driving_ is true StepTaken can rely on there being a
    // last cell.
    drive_.cells.assign(1, VehicleCell());
    drive_.stops.clear();
    driving_ = true;
    grid_.viewport()->update();
}

void RouteOverlay::StepTaken(car::StepOutcome outcome)
{
    CancelPlanning();
    // Such a step has still cancelled the plan, but the shown way and its caption stay.
    if (outcome == car::StepOutcome::Nothing)
        return;
    ClearShown();
    // Without a located start the line has no cells, and taking the last one below would be
    // undefined.
    if (!driving_)
        return;
    const QPoint cell = VehicleCell();
    if (outcome == car::StepOutcome::Stopped) {
        // Repeated stops on the same cell are kept as one mark.
        if (drive_.stops.empty() || drive_.stops.back() != cell)
            drive_.stops.push_back(cell);
        grid_.viewport()->update(vcl::MarkerArea(grid_, cell));
        return;
    }
    // Only the area of the new segment needs painting, as the rest of the line has not changed.
    const QPoint from = drive_.cells.back();
    drive_.cells.push_back(cell);
    grid_.viewport()->update(vcl::SegmentArea(grid_, from, cell));
}

void RouteOverlay::ShowShortestRoute()
{
    CancelPlanning();
    ClearShown();
    auto job = std::make_shared<PlanJob>(grid_.Grid(), planner_);
    if (driving_)
        job->from = route::PlanFrom{{car::Car.CarX, car::Car.CarY}, {car::Car.VelX, car::Car.VelY}};
    // The job is held twice: planning_ names the one whose result is wanted, while jobs_ keeps
    // each worker until it is joined. A new plan can therefore start while cancelled ones are
    // still winding down.
    planning_ = job;
    jobs_.push_back(job);
    job->worker = std::thread([this, job] {
        RunPlan(*job);
        // Queued, so that PlanEnded runs on this object's thread; called directly, it would touch
        // widgets from the worker and make the worker join itself. The captured pointer keeps the
        // job alive until then.
        QMetaObject::invokeMethod(
            this, [this, job] { PlanEnded(job); }, Qt::QueuedConnection);
    });
    grid_.viewport()->setCursor(Qt::BusyCursor);
    progress_.start(ProgressDelayMs);
}

void RouteOverlay::CancelPlanning()
{
    // With no plan running nothing changes, so Esc leaves a finished route and its caption in
    // place.
    if (!planning_)
        return;
    // Only asks the worker to stop and does not wait for it, which keeps the window responsive.
    // PlanEnded later finds that the job is not the current one, joins it and drops its result.
    planning_->cancel = true;
    planning_ = nullptr;
    StopWaiting();
    SetCaption(QString());
}

void RouteOverlay::StopWaiting()
{
    progress_.stop();
    grid_.viewport()->unsetCursor();
}

void RouteOverlay::ShowProgress()
{
    if (!planning_)
        return;
    // The first tick comes after the longer delay and the later ones at the shorter interval: at
    // about 400, 650 and 900 ms.
    progress_.setInterval(ProgressIntervalMs);
    QString text = QStringLiteral("Hledám nejkratší trasu… prohledáno stavů: %1, každá trasa má nejméně %2")
                       .arg(Number(static_cast<long long>(planning_->settled.load())), Lines(planning_->bound.load()));
    // Zero means that no route has been reported yet.
    if (const int best = planning_->bestLines.load(); best > 0)
        text += QStringLiteral(", nejlepší nalezená %1").arg(Lines(best));
    SetCaption(text + QStringLiteral(". Esc hledání přeruší."));
}

void RouteOverlay::PlanEnded(const std::shared_ptr<PlanJob>& job)
{
    // Posting this call was the last thing the worker did, so the join hardly waits. The reference
    // is to the queued call's own pointer, so the job outlives its removal from jobs_.
    job->worker.join();
    std::erase(jobs_, job);
    if (job != planning_)
        return; // cancelled: nothing of it is drawn
    planning_ = nullptr;
    StopWaiting();
    const QString where = job->from ? QStringLiteral("odsud") : QStringLiteral("ze startu");
    if (!job->failure.empty()) {
        Show({}, QStringLiteral("Hledání trasy selhalo: %1").arg(QString::fromStdString(job->failure)));
        return;
    }
    const route::PlanResult& result = job->result;
    vcl::OverlayWay way;
    // A search over its budget may still bring a route worth drawing. A route without any lines is
    // drawn as well, as the starting point alone.
    if (!result.route.empty() || result.outcome == route::PlanOutcome::Route) {
        // This must be the state the plan began from, since the route is a list of accelerations
        // that means nothing from another position or velocity.
        const map::MapPoint position = job->from ? job->from->position : job->track.Start().value_or(map::MapPoint{});
        const map::MapPoint velocity = job->from ? job->from->velocity : map::MapPoint{};
        way = ToCells(WayOfRoute(job->track, position, velocity, result.route), grid_.Grid().RowCount(), RouteColor,
                      true);
    }
    Show(std::move(way), PlanText(result, where, job->track.HasGoal()));
}

void RouteOverlay::ShowDriveLog(const QString& path)
{
    CancelPlanning();
    ClearShown();
    const route::Track track(loaded_ ? *loaded_ : grid_.Grid());
    // Opening the file may throw; by then the earlier plan and the shown way are gone, and nothing
    // takes their place.
    const std::string name = QFile::encodeName(path).toStdString();
    // Read once, so that the way drawn is of the very bytes the verdict is of.
    const std::string log = files::ReadAll(*files::OpenForReading(name));
    const route::LogCheckResult result = route::CheckLog(track, log);
    const Way way = WayOfLog(track, log, result);
    Show(ToCells(way, grid_.Grid().RowCount(), LogColor, false), QString::fromStdString(LogCheckText(result)));
}

void RouteOverlay::ClearShown()
{
    // Both are checked because a caption can stand without a way, as it does after a failed
    // search.
    if (shown_.cells.empty() && caption_.isEmpty())
        return;
    shown_ = {};
    SetCaption(QString());
    grid_.viewport()->update();
}

void RouteOverlay::Show(vcl::OverlayWay way, const QString& caption)
{
    shown_ = std::move(way);
    SetCaption(caption);
    grid_.viewport()->update();
}

void RouteOverlay::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    // The area depends on the text, so it is marked for painting twice: for the old caption, which
    // may be the larger and must be wiped, and for the new one.
    grid_.viewport()->update(CaptionArea());
    caption_ = caption;
    grid_.viewport()->update(CaptionArea());
    // What a screen reader says of the map; Qt tells it of the change, so that it is spoken.
    grid_.setAccessibleDescription(caption_);
}

void RouteOverlay::PaintOverCells(QPainter& painter, const vcl::TStringGrid& grid, const QRect& area)
{
    // The order sets what covers what: the shown way lies over the drive's line, and the caption
    // over both.
    vcl::PaintWay(painter, grid, drive_, area);
    vcl::PaintWay(painter, grid, shown_, area);
    if (area.intersects(CaptionArea()))
        vcl::PaintCaption(painter, grid, caption_, captionFont_);
}

QRect RouteOverlay::CaptionArea() const
{
    return vcl::CaptionArea(grid_, caption_, captionFont_);
}

} // namespace app
