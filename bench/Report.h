#pragma once
// One row of the benchmark report: a figure, the reference measured beside it in the same run, their
// ratio and whether it meets its target. Rows are Markdown table rows, so that the runner can print
// them as they come and put them into the results file unchanged.
#include <string>
#include <string_view>

namespace bench {

enum class Unit { Seconds, Bytes };

struct Measure {
    double value = 0; // seconds or bytes
    Unit unit = Unit::Seconds;
};

inline Measure Seconds(double value)
{
    return {value, Unit::Seconds};
}
inline Measure Bytes(double value)
{
    return {value, Unit::Bytes};
}

// "812 us", "1.24 s", "2.31 MB" (MB = 2^20 bytes).
std::string Format(Measure measure);

// The header of the table the rows belong to.
void PrintHeader();

// The figure may cost at most `limit` times its reference: ratio = figure / reference.
void ReportAtMost(std::string_view what, Measure figure, std::string_view referenceWhat, Measure reference,
                  double limit);
// The reference must cost at least `factor` times the figure: ratio = reference / figure.
void ReportAtLeast(std::string_view what, Measure figure, std::string_view referenceWhat, Measure reference,
                   double factor);
// A figure beside a reference with no target of its own, for the reader: the ratio is figure / reference
// when `figureOverReference`, else reference / figure.
void ReportBeside(std::string_view what, Measure figure, std::string_view referenceWhat, Measure reference,
                  bool figureOverReference);
// The figure itself may be at most `limit`.
void ReportLimit(std::string_view what, Measure figure, Measure limit);

// True while every row reported so far met its target.
bool AllMet();

// Names on a benchmark's command line pick some of its figures (e.g. to profile one of them): true for
// `name` when it is among argv[1..], or when no name was given at all.
bool FigureWanted(int argc, char** argv, const char* name);

} // namespace bench
