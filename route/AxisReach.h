#pragma once
// One axis of the planner's lower bound on the moves to a goal.

namespace route {

// Whether a vehicle on one axis, starting at x with velocity v, whose velocity may drop to 0 at any
// moment for free, can stand within [lo, hi] after exactly t moves (t >= 0).
//
// Dropping the velocity after s moves puts the vehicle within R(s, t) = s(s+1)/2 + (t-s)(t-s+1)/2
// cells of x + s*v, s in [0, t]; s = t is no drop, and later drops are covered by the first (from rest
// a drop only narrows the reach). The distance from x + s*v to [lo, hi] is linear in s between the s
// where x + s*v crosses lo and hi, and less R it is concave there, so its least over the whole numbers
// of a piece is at the piece's ends: s = 0, s = t and the floor and ceiling of each crossing are all
// that need testing.
bool AxisReaches(long long x, long long v, long long lo, long long hi, long long t);

} // namespace route
