/*
 * Builds the SVG as one growing string, so later elements paint over earlier ones. SvgOfDrive
 * writes the header, has DrawCells lay down the map, then lets ReplayRoute run the accelerations
 * through the route rules and DrawReplay draw the result. Drawing coordinates stay at CellSize
 * units per cell throughout; ShownSize scales only the size a viewer starts with.
 */
#include "cli/SvgPicture.h"

#include <algorithm>
#include <cstdio>

#include "map/CellLooks.h"
#include "map/Coordinates.h"

namespace cli {
namespace {

// Even, so that the centre of a cell, CellSize / 2, falls on a whole pixel: 6.
constexpr int CellSize = 12; // pixels of one cell's side

// The window's cell colours, as its grid paints them; white under any other character.
std::string CellColour(char c)
{
    // Room for the hash sign, six hex digits and the closing null.
    char hex[8];
    const std::optional<map::CellLook> look = map::LookOf(c);
    std::snprintf(hex, sizeof hex, "#%06x", look ? static_cast<unsigned>(look->background) : 0xffffffu);
    return hex;
}

std::string XmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        // Compared as unsigned: where char is signed, the bytes of Czech letters are negative and
        // would pass for control characters.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            // XML 1.0 allows no control characters but tab and the line ends.
            escaped += byte < 0x20 && c != '\t' && c != '\n' && c != '\r' ? '?' : c;
        }
    }
    return escaped;
}

// The centre of a cell in pixels.
std::string Centre(map::MapPoint p, int rowCount)
{
    // The result has the "x,y" form that a polyline takes and that Circle splits again. Column 2,
    // row 0 gives 2 * 12 + 6 and 0 * 12 + 6, so "30,6".
    const map::GridIndex g = map::ToGridIndex(p, rowCount);
    return std::to_string(g.col * CellSize + CellSize / 2) + "," + std::to_string(g.row * CellSize + CellSize / 2);
}

// The path colour under everything, then one rectangle per run of other equal characters in a row, so
// that a large map stays a small file.
void DrawCells(std::string& svg, const map::Grid& grid)
{
    svg += "<g class=\"cells\" shape-rendering=\"crispEdges\">\n<rect width=\"" +
           std::to_string(grid.ColCount() * CellSize) + "\" height=\"" + std::to_string(grid.RowCount() * CellSize) +
           "\" fill=\"" + CellColour(map::Path) + "\"/>\n";
    for (int row = 0; row < grid.RowCount(); ++row) {
        int col = 0;
        while (col < grid.ColCount()) {
            const char c = grid.CharAt(col, row);
            // The run goes from col up to, but not including, end. Three equal cells from column 3
            // give end 6, so x is 36 and the width 36. Runs of path write nothing, since the
            // rectangle underneath already shows them.
            int end = col + 1;
            while (end < grid.ColCount() && grid.CharAt(end, row) == c)
                ++end;
            if (c != map::Path)
                svg += "<rect x=\"" + std::to_string(col * CellSize) + "\" y=\"" + std::to_string(row * CellSize) +
                       "\" width=\"" + std::to_string((end - col) * CellSize) + "\" height=\"" +
                       std::to_string(CellSize) + "\" fill=\"" + CellColour(c) + "\"/>\n";
            col = end;
        }
    }
    svg += "</g>\n";
}

// The size a viewer shows by default: a cell's full size, shrunk so that the largest map still fits the
// pixel limits of common renderers.
std::string ShownSize(int width, int height)
{
    constexpr double MostPixels = 8192.0;
    // A map of 2000 by 100 cells is 24000 by 1200 pixels: the scale is 8192 / 24000, about 0.341,
    // and the result 8192 by 410. The 1.0 keeps small maps from being enlarged, and the inner max
    // avoids a division by zero on an empty map.
    const double scale = std::min({1.0, MostPixels / std::max(width, 1), MostPixels / std::max(height, 1)});
    char size[64];
    std::snprintf(size, sizeof size, "width=\"%.0f\" height=\"%.0f\"", std::max(1.0, width * scale),
                  std::max(1.0, height * scale));
    return size;
}

// Both cssClass and style go into the markup unescaped, so pass only text that is valid there;
// style holds whole attributes.
std::string Circle(map::MapPoint p, int rowCount, const char* cssClass, int radius, const char* style)
{
    const std::string centre = Centre(p, rowCount);
    const auto comma = centre.find(',');
    return "<circle class=\"" + std::string(cssClass) + "\" cx=\"" + centre.substr(0, comma) + "\" cy=\"" +
           centre.substr(comma + 1) + "\" r=\"" + std::to_string(radius) + "\" " + style + "/>\n";
}

// What ReplayRoute hands to DrawReplay, in map coordinates rather than pixels.
struct Replay {
    std::vector<map::MapPoint> moves;     // the landing of every move, in order
    std::vector<map::MapPoint> stops;     // where each stop happened
    map::MapPoint last;                   // where the vehicle stands after the last good line
    std::optional<map::MapPoint> refused; // where the first line that does not land would have landed
    bool onGoal = false;
};

// Ends at the first acceleration that does not land; those after it are not replayed.
Replay ReplayRoute(const route::Track& track, const std::vector<route::Acceleration>& route)
{
    route::RouteDrive drive(track);
    Replay replay;
    for (const route::Acceleration a : route) {
        // A zero acceleration is a stop only when the vehicle is boxed in; otherwise it is a move
        // at unchanged velocity and is classified like the rest.
        if (a == route::Acceleration{} && drive.BoxedIn()) {
            drive.Stop();
            replay.stops.push_back(drive.Position());
            continue;
        }
        // Asked before Move, so that the drive never enters a refused landing and its position
        // stays the last good one.
        const route::Landing landing = drive.Classify(a);
        if (landing != route::Landing::Free && landing != route::Landing::Goal) {
            // From (3,4) at velocity (2,0), acceleration (1,-1) gives velocity (3,-1) and a
            // refused landing at (6,3).
            const map::MapPoint v{drive.Velocity().x + a.x, drive.Velocity().y + a.y};
            replay.refused = map::MapPoint{drive.Position().x + v.x, drive.Position().y + v.y};
            break;
        }
        drive.Move(a);
        replay.moves.push_back(drive.Position());
    }
    replay.last = drive.Position();
    replay.onGoal = drive.OnGoal();
    return replay;
}

void DrawReplay(std::string& svg, const Replay& replay, map::MapPoint start, bool faulty, int rowCount)
{
    svg += Circle(start, rowCount, "start", CellSize / 2, "fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\"");
    // The moves hold landings only, so the line has to begin with the start here.
    std::string points = Centre(start, rowCount);
    for (const map::MapPoint p : replay.moves)
        points += " " + Centre(p, rowCount);
    svg += "<polyline class=\"route\" points=\"" + points +
           "\" fill=\"none\" stroke=\"#1b1b1b\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
    svg += "<g class=\"landings\">\n";
    for (const map::MapPoint p : replay.moves)
        svg += Circle(p, rowCount, "landing", 2, "fill=\"#1b1b1b\"");
    svg += "</g>\n<g class=\"stops\">\n";
    // One pixel smaller in radius than the start and goal rings, so that a stop on the same cell
    // does not hide them.
    for (const map::MapPoint p : replay.stops)
        svg += Circle(p, rowCount, "stop", CellSize / 2 - 1, "fill=\"none\" stroke=\"#7a1fa2\" stroke-width=\"2\"");
    svg += "</g>\n";
    if (replay.onGoal)
        svg +=
            Circle(replay.last, rowCount, "goal", CellSize / 2, "fill=\"none\" stroke=\"#ffffff\" stroke-width=\"2\"");
    // Without a reported fault a refused landing is not drawn, and the route just ends at its last
    // good landing.
    if (!faulty)
        return;
    const std::string from = Centre(replay.last, rowCount);
    if (replay.refused) {
        // Beyond the map's edge the line simply runs off the picture.
        const map::GridIndex g = map::ToGridIndex(*replay.refused, rowCount);
        svg += "<line class=\"fault\" x1=\"" + from.substr(0, from.find(',')) + "\" y1=\"" +
               from.substr(from.find(',') + 1) + "\" x2=\"" + std::to_string(g.col * CellSize + CellSize / 2) +
               "\" y2=\"" + std::to_string(g.row * CellSize + CellSize / 2) +
               "\" stroke=\"#e00000\" stroke-width=\"3\" stroke-dasharray=\"6 3\"/>\n";
    } else {
        // The replay refused nothing, so there is no end point for a line; a ring marks where the
        // vehicle stands.
        svg +=
            Circle(replay.last, rowCount, "fault", CellSize / 2, "fill=\"none\" stroke=\"#e00000\" stroke-width=\"3\"");
    }
}

} // namespace

std::string SvgOfDrive(const map::Grid& grid, const std::vector<route::Acceleration>& route,
                       const std::optional<SvgFault>& fault, const std::string& title)
{
    const int width = grid.ColCount() * CellSize;
    const int height = grid.RowCount() * CellSize;
    // The viewBox keeps the full pixel size that all coordinates use, whatever ShownSize returns.
    // A fault's line and reason replace the title, and either text is escaped because it may hold
    // markup characters.
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" " +
                      ShownSize(width, height) + " viewBox=\"0 0 " + std::to_string(width) + " " +
                      std::to_string(height) + "\">\n<title>" +
                      XmlEscaped(fault ? "Řádek " + std::to_string(fault->line) + ": " + fault->reason : title) +
                      "</title>\n";
    DrawCells(svg, grid);
    const route::Track track(grid);
    // Start() is empty for a map without a start, and must be checked before it is dereferenced.
    if (track.Start())
        DrawReplay(svg, ReplayRoute(track, route), *track.Start(), fault.has_value(), grid.RowCount());
    return svg + "</svg>\n";
}

} // namespace cli
