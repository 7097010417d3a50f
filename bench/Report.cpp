/*
 * Turns measured figures into Markdown table rows and remembers whether a target was missed. The
 * reporting functions differ in how they form the ratio and what they test; they all end in the
 * same row printer. Rows with a target pass through the overload taking a bool, which also updates
 * the process-wide flag that is read back at the end of a run.
 */
#include "Report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace bench {
namespace {

// Once false it stays false: later rows are only and-ed in. It starts true, so a run without any
// targeted row counts as met.
bool allMet = true;

std::string Fixed(double value)
{
    char text[32];
    const double magnitude = std::fabs(value);
    // Keeps about three significant digits: 812, 12.4, 1.24. The format is chosen before rounding,
    // so 99.96 prints as "100.0".
    std::snprintf(text, sizeof text, magnitude >= 100 ? "%.0f" : magnitude >= 10 ? "%.1f" : "%.2f", value);
    return text;
}

void PrintRow(std::string_view what, Measure figure, const std::string& reference, const std::string& ratio,
              const std::string& target, const char* verdict)
{
    // A string_view need not end in a null byte, so its length is passed as the precision.
    std::printf("| %.*s | %s | %s | %s | %s | %s |\n", static_cast<int>(what.size()), what.data(),
                Format(figure).c_str(), reference.c_str(), ratio.c_str(), target.c_str(), verdict);
    std::fflush(stdout);
}

void PrintRow(std::string_view what, Measure figure, const std::string& reference, const std::string& ratio,
              const std::string& target, bool met)
{
    allMet = allMet && met;
    PrintRow(what, figure, reference, ratio, target, met ? "met" : "MISSED");
}

// Targets are round numbers: "3", "1.2".
std::string Target(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

std::string Reference(std::string_view referenceWhat, Measure reference)
{
    return std::string(referenceWhat) + ": " + Format(reference);
}

} // namespace

std::string Format(Measure measure)
{
    const double v = measure.value;
    if (measure.unit == Unit::Bytes) {
        // The magnitude picks the unit, so a negative byte difference is scaled like a positive
        // one: -1536 prints as "-1.50 KB".
        if (std::fabs(v) >= 1024.0 * 1024.0)
            return Fixed(v / (1024.0 * 1024.0)) + " MB";
        if (std::fabs(v) >= 1024.0)
            return Fixed(v / 1024.0) + " KB";
        return Fixed(v) + " B";
    }
    if (v >= 1.0)
        return Fixed(v) + " s";
    if (v >= 1e-3)
        return Fixed(v * 1e3) + " ms";
    // For 0.000812 s the two tests above fail and this one holds, giving "812 us".
    if (v >= 1e-6)
        return Fixed(v * 1e6) + " us";
    return Fixed(v * 1e9) + " ns";
}

void PrintHeader()
{
    std::printf("| what | figure | reference (same run) | ratio | target | |\n");
    std::printf("|---|---|---|---|---|---|\n");
    std::fflush(stdout);
}

void ReportAtMost(std::string_view what, Measure figure, std::string_view referenceWhat, Measure reference,
                  double limit)
{
    const double ratio = figure.value / reference.value;
    PrintRow(what, figure, Reference(referenceWhat, reference), Fixed(ratio) + "x", "at most " + Target(limit) + "x",
             std::isfinite(ratio) && ratio <= limit);
}

void ReportAtLeast(std::string_view what, Measure figure, std::string_view referenceWhat, Measure reference,
                   double factor)
{
    const double ratio = reference.value / figure.value;
    // A figure of zero makes the ratio infinite, which would pass any factor; the finiteness test
    // reports it as missed instead.
    PrintRow(what, figure, Reference(referenceWhat, reference), Fixed(ratio) + "x", "at least " + Target(factor) + "x",
             std::isfinite(ratio) && ratio >= factor);
}

void ReportBeside(std::string_view what, Measure figure, std::string_view referenceWhat, Measure reference,
                  bool figureOverReference)
{
    const double ratio = figureOverReference ? figure.value / reference.value : reference.value / figure.value;
    // The literal "-" selects the overload taking a const char* verdict, not the bool one, so this
    // row leaves the overall result untouched.
    PrintRow(what, figure, Reference(referenceWhat, reference), Fixed(ratio) + "x", "-", "-");
}

void ReportLimit(std::string_view what, Measure figure, Measure limit)
{
    PrintRow(what, figure, "-", "-", "at most " + Format(limit), figure.value <= limit.value);
}

bool AllMet()
{
    return allMet;
}

bool FigureWanted(int argc, char** argv, const char* name)
{
    if (argc < 2)
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0)
            return true;
    return false;
}

} // namespace bench
