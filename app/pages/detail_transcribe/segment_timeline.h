#pragma once
// Which segment plays at a moment: the first segment in list order whose "shorthand-start" <= t
// <= "shorthand-end" (a segment without an end never matches). A pause of less than
// kBridgedPauseMs between two segments belongs to the one before it: a highlight taken off for
// that long is not seen, and would only draw one frame more for every sentence. Built once per transcript; a look-up
// is a binary search over the boundaries, so following playback costs the same at 20,000
// segments as at 20.
#include <QList>
#include <cstdint>
#include <vector>

#include "models/struct/segment.h"

namespace app {

class SegmentTimeline {
public:
    static constexpr int64_t kBridgedPauseMs = 100;

    SegmentTimeline() = default;
    explicit SegmentTimeline(const QList<Segment>& segments);

    // The index of the first segment holding `t` (milliseconds), or -1.
    int find(int64_t t) const;
    // The first moment after `t` at which find() gives another answer; the largest int64_t when
    // it never does.
    int64_t nextChange(int64_t t) const;
    bool isEmpty() const { return starts_.empty(); }

private:
    // From starts_[k] (inclusive) up to starts_[k + 1] the answer is owners_[k].
    std::vector<int64_t> starts_;
    std::vector<int> owners_;
};

}  // namespace app
