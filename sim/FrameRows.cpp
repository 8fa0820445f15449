// Rows through the segments: each part pulls the rows it needs from the part before, in order.
#include "FrameRows.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace simframe {
namespace {

// The first change reads in, so that the row is not copied first; the others change out.
void change(const std::vector<RowChange>& changes, const float* in, float* out, int y, size_t length)
{
    // With no changes the loop below writes nothing, so this copy is what fills out. When in and
    // out are the same row, the values are already in place.
    if (changes.empty() && in != out)
        std::copy(in, in + length, out);
    // After the first change in points at out, so every later change works in place on what the
    // one before it left.
    for (const RowChange& rowChange : changes) {
        rowChange(in, out, y, length);
        in = out;
    }
}

// The rows of one part, asked for from the top, each once, into the asker's buffer.
class Rows {
public:
    virtual ~Rows() = default;
    virtual void row(int y, float* out) = 0;
};

// Holds references only, so the picture and the list of changes must outlive it.
class SourceRows : public Rows {
public:
    SourceRows(const Image& source, const std::vector<RowChange>& changes)
        : m_source(source), m_changes(changes), m_length(static_cast<size_t>(source.width) * kColours)
    {
    }

    void row(int y, float* out) override
    {
        change(m_changes, &m_source.rgb[static_cast<size_t>(y) * m_length], out, y, m_length);
    }

private:
    const Image& m_source;
    const std::vector<RowChange>& m_changes;
    const size_t m_length;
};

constexpr float kThird = 1.0f / 3.0f;

// Neighbours are kColours values apart, so each colour is averaged only with itself. The two end
// pixels count twice in place of the neighbour they lack, and a row needs at least two pixels.
void blurAcross(const float* in, float* out, size_t length)
{
    for (size_t i = kColours; i + kColours < length; ++i)
        out[i] = (in[i - kColours] + in[i] + in[i + kColours]) * kThird;
    for (size_t c = 0; c < kColours; ++c) {
        out[c] = (in[c] + in[c] + in[c + kColours]) * kThird;
        const size_t last = length - kColours + c;
        out[last] = (in[last - kColours] + in[last] + in[last]) * kThird;
    }
}

// Keeps the last three rows of the part before, as they are and blurred across: all that the
// blur of a row needs.
class BlurredRows : public Rows {
public:
    BlurredRows(Rows& before, int height, size_t length, const Segment& segment)
        : m_before(before), m_height(height), m_length(length), m_segment(segment),
          m_rows(kKept * length), m_across(kKept * length)
    {
    }

    void row(int y, float* out) override
    {
        // Reads ahead to the row below y. With five rows, y = 0 reads rows 0 and 1, y = 1 reads
        // row 2, and y = 4 reads nothing. This works only when y rises one by one from 0.
        for (; m_read <= std::min(y + 1, m_height - 1); ++m_read) {
            m_before.row(m_read, kept(m_rows, m_read));
            blurAcross(kept(m_rows, m_read), kept(m_across, m_read), m_length);
        }
        const float* up = kept(m_across, std::max(y - 1, 0));
        const float* middle = kept(m_across, y);
        const float* down = kept(m_across, std::min(y + 1, m_height - 1));
        const float* in = kept(m_rows, y);
        const Blur& blur = m_segment.blur;
        // kAnyEdge is zero, so it needs its own branch: the other one divides by the edge.
        if (blur.edge == kAnyEdge) {
            for (size_t i = 0; i < m_length; ++i)
                out[i] = in[i] + blur.weight * ((up[i] + middle[i] + down[i]) * kThird - in[i]);
        } else {
            const float perEdge = 1.0f / blur.edge;
            for (size_t i = 0; i < m_length; ++i) {
                const float difference = (up[i] + middle[i] + down[i]) * kThird - in[i];
                // With weight 1 and edge 0.1, a difference of 0.05 counts half and moves the value
                // by 0.025; one of 0.1 or more moves nothing.
                out[i] = in[i] + blur.weight * difference * std::max(0.0f, 1.0f - std::abs(difference) * perEdge);
            }
        }
        // Only out is changed. The kept rows stay as the part before made them, because the next
        // rows' blur still reads them.
        change(m_segment.changes, out, out, y, m_length);
    }

private:
    static constexpr int kKept = 3;
    // Row y + 1 takes the slot of row y - 2, which no later blur needs.
    float* kept(std::vector<float>& rows, int y) { return &rows[static_cast<size_t>(y % kKept) * m_length]; }

    Rows& m_before;
    const int m_height;
    const size_t m_length;
    const Segment& m_segment;
    std::vector<float> m_rows;
    std::vector<float> m_across;
    int m_read = 0;
};

} // namespace

void eachRowThrough(const Image& source, const std::vector<Segment>& segments, const RowUse& use)
{
    const size_t length = static_cast<size_t>(source.width) * kColours;
    // Static because SourceRows keeps a reference to it beyond the statement that chooses it.
    static const std::vector<RowChange> kNoChanges;
    std::vector<std::unique_ptr<Rows>> parts;
    parts.push_back(std::make_unique<SourceRows>(source, segments.empty() ? kNoChanges : segments.front().changes));
    // Each part refers to the one before. The parts live on the heap, so these references hold
    // while the vector grows.
    for (size_t i = 1; i < segments.size(); ++i)
        parts.push_back(std::make_unique<BlurredRows>(*parts.back(), source.height, length, segments[i]));
    std::vector<float> row(length);
    for (int y = 0; y < source.height; ++y) {
        // Asking the last part pulls rows through the whole chain.
        parts.back()->row(y, row.data());
        use(y, row.data());
    }
}

} // namespace simframe
