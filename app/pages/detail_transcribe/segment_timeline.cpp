#include "segment_timeline.h"

#include <algorithm>
#include <limits>
#include <set>

namespace app {

SegmentTimeline::SegmentTimeline(const QList<Segment>& segments) {
    // Sweep the boundaries in time order, keeping the segments that hold the moment ordered by
    // index: the smallest one answers for the stretch up to the next boundary.
    struct Event {
        int64_t at;
        bool opens;
        int index;
    };
    std::vector<Event> events;
    events.reserve(size_t(segments.size()) * 2);
    for (int i = 0; i < segments.size(); ++i) {
        const Attribute& a = segments[i].attributes;
        const int64_t start = a.shorthandStart().value_or(0);
        const int64_t end = a.shorthandEnd().value_or(-1);
        if (!a.shorthandEnd() || end < start) continue;
        events.push_back({start, true, i});
        // The segment still holds `end`; it is gone from end + 1 on.
        if (end < std::numeric_limits<int64_t>::max()) events.push_back({end + 1, false, i});
    }
    std::sort(events.begin(), events.end(), [](const Event& x, const Event& y) { return x.at < y.at; });
    std::set<int> open;
    for (size_t k = 0; k < events.size();) {
        const int64_t at = events[k].at;
        for (; k < events.size() && events[k].at == at; ++k) {
            if (events[k].opens)
                open.insert(events[k].index);
            else
                open.erase(events[k].index);
        }
        const int owner = open.empty() ? -1 : *open.begin();
        if (!owners_.empty() && owners_.back() == owner) continue;
        // A short pause that another segment ends goes to the segment before it.
        const size_t n = owners_.size();
        if (owner >= 0 && n >= 2 && owners_[n - 1] < 0 && owners_[n - 2] >= 0 &&
            at - starts_[n - 1] < kBridgedPauseMs) {
            starts_.pop_back();
            owners_.pop_back();
            if (owners_.back() == owner) continue;
        }
        starts_.push_back(at);
        owners_.push_back(owner);
    }
}

int SegmentTimeline::find(int64_t t) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), t);
    if (it == starts_.begin()) return -1;
    return owners_[size_t(it - starts_.begin() - 1)];
}

int64_t SegmentTimeline::nextChange(int64_t t) const {
    auto it = std::upper_bound(starts_.begin(), starts_.end(), t);
    return it == starts_.end() ? std::numeric_limits<int64_t>::max() : *it;
}

}  // namespace app
