/*
 * Tries the ends first, then the moments around each crossing, and returns at the first that fits.
 */
#include "route/AxisReach.h"

#include <initializer_list>

namespace route {

bool AxisReaches(long long x, long long v, long long lo, long long hi, long long t)
{
    const auto within = [&](long long s) {
        const long long centre = x + s * v;
        const long long reach = s * (s + 1) / 2 + (t - s) * (t - s + 1) / 2;
        const long long distance = centre < lo ? lo - centre : centre > hi ? centre - hi : 0;
        return distance <= reach;
    };
    if (within(0) || within(t))
        return true;
    // The ends already gave the widest reach around a fixed centre, and v divides below.
    if (v == 0)
        return false;
    for (const long long edge : {lo, hi}) {
        const long long offset = edge - x;
        // Division truncates toward zero, so an inexact negative quotient drops by one: -7 / 2
        // gives -3, then -4.
        const long long floor = offset / v - (offset % v != 0 && (offset < 0) != (v < 0) ? 1 : 0);
        for (const long long s : {floor, floor + 1})
            if (s > 0 && s < t && within(s))
                return true;
    }
    return false;
}

} // namespace route
