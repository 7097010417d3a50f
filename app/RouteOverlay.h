#pragma once
// What the window draws over the map, never writes: the vehicle's drive as a line from "Najít trasu"
// on, the shortest route from the vehicle's present state, and a drive log replayed from the start.
// No cell, label, log line or file changes because of it, and nothing of it is saved.
//
// The route is planned on a worker thread over a copy of the map; Esc, a step, a load or a new request
// cancel it. The route or log shown goes with the next change to the map; the drive's line stays.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QFont>
#include <QObject>
#include <QString>
#include <QTimer>

#include "car/StepRule.h"
#include "map/Grid.h"
#include "route/Planner.h"
#include "vcl/GridOverlay.h"
#include "vcl/StringGrid.h"

namespace app {

struct PlanJob;

class RouteOverlay : public QObject, public vcl::TStringGrid::Overlay {
public:
    // Draws over `grid`, which must outlive it; the caption in `captionFont`.
    RouteOverlay(vcl::TStringGrid& grid, const QFont& captionFont);
    ~RouteOverlay() override;
    RouteOverlay(const RouteOverlay&) = delete;
    RouteOverlay& operator=(const RouteOverlay&) = delete;

    // What the window's handlers report.
    void MapLoaded(bool passed); // after a load: a map that passed replaces every way
    void StartLocated();         // the vehicle stands on the start at rest: its line starts anew
    void StepTaken(car::StepOutcome outcome);

    // How a route is planned: route::Plan, unless a test puts its own.
    using Planner = std::function<route::PlanResult(const route::Track&, const route::PlanOptions&)>;
    void SetPlanner(Planner planner) { planner_ = std::move(planner); }

    // Plans from the vehicle's present state (from the start at rest before "Najít trasu").
    void ShowShortestRoute();
    // Ends a plan that runs; nothing of it is drawn.
    void CancelPlanning();
    bool Planning() const { return planning_ != nullptr; }
    // Replays the drive log at `path` on the map as loaded. Throws files::OpenError.
    void ShowDriveLog(const QString& path);

    // The grid's accessible description too; empty while nothing is shown.
    QString Caption() const { return caption_; }
    const vcl::OverlayWay& DriveWay() const { return drive_; }
    const vcl::OverlayWay& ShownWay() const { return shown_; }

    void PaintOverCells(QPainter& painter, const vcl::TStringGrid& grid, const QRect& area) override;
    // The caption stays in its corner while the cells scroll beneath it.
    bool MovesWithCells() const override { return caption_.isEmpty(); }

private:
    QPoint VehicleCell() const;
    QRect CaptionArea() const;
    void ClearShown();
    void Show(vcl::OverlayWay way, const QString& caption);
    void SetCaption(const QString& caption);
    void ShowProgress();
    void PlanEnded(const std::shared_ptr<PlanJob>& job);
    void StopWaiting();

    vcl::TStringGrid& grid_;
    QFont captionFont_;
    vcl::OverlayWay drive_;
    bool driving_ = false;
    vcl::OverlayWay shown_;
    QString caption_;
    // The map as the last load that passed left it, before the drive marked it: where a log replays.
    std::optional<map::Grid> loaded_;
    Planner planner_;
    std::shared_ptr<PlanJob> planning_;
    std::vector<std::shared_ptr<PlanJob>> jobs_; // every worker not joined yet, cancelled ones too
    QTimer progress_;
};

} // namespace app
