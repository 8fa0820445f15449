// The picture's way through the stages as rows: from its source through blurs and point-by-point
// changes, each row made as it is asked for, so that a chain of stages is one pass over the
// picture and only a few rows stay in the cache.
#pragma once

#include <functional>
#include <vector>

#include "FrameImage.h"

namespace simframe {

// A change of one row of values, length long, from in to out (which may be the same row); y is
// the row's index in the picture.
using RowChange = std::function<void(const float* in, float* out, int y, size_t length)>;

// Moves every value by weight towards its 3x3 box blur, edges repeated (a negative weight away
// from it). With an edge limit, a difference counts the less the nearer it is to the limit, and
// not at all beyond it, so that edges stay; kAnyEdge: every difference counts fully.
struct Blur {
    float weight;
    float edge;
};
constexpr float kAnyEdge = 0.0f;

// One part of the way: a blur of what the part before made, then the changes in their order. The
// first part reads the source, unblurred.
struct Segment {
    Blur blur{0.0f, kAnyEdge};
    std::vector<RowChange> changes;
};

using RowUse = std::function<void(int y, const float* row)>;
// Calls use with every row of the picture at the end of segments, from the top; the rows of
// source go in. A row's values hold until the next call.
void eachRowThrough(const Image& source, const std::vector<Segment>& segments, const RowUse& use);

} // namespace simframe
