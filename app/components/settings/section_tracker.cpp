/*
 * Chooses the section an index marks from where the sections' elements sit in the window. topsOf
 * turns QML items into SectionTops in scene coordinates. It skips items that are null or have no
 * window, but each kept item retains its position in the list as its index. followScroll and
 * nearestToTop filter the tops with counts and reduce them to one. The *Of wrappers return -1 when
 * nothing counts.
 */
#include "section_tracker.h"

#include <QQuickItem>
#include <cmath>

namespace app {

SectionTracker* SectionTracker::create(QQmlEngine*, QJSEngine*) {
    // The singleton is made once. C++ ownership keeps the QML engine from deleting it.
    static SectionTracker* tracker = new SectionTracker;  // lives for the process
    QQmlEngine::setObjectOwnership(tracker, QQmlEngine::CppOwnership);
    return tracker;
}

bool SectionTracker::counts(const SectionTop& top, double windowHeight) {
    // With a window 600 high, a top at 0 through 600 counts. A top at -50 with height 100 counts,
    // since 50 still shows. A top at -100 with height 100 does not.
    if (top.y >= 0 && top.y <= windowHeight) return true;
    return top.y < 0 && top.y > -top.height;
}

std::optional<int> SectionTracker::followScroll(const std::vector<SectionTop>& tops, double windowHeight) {
    std::optional<SectionTop> kept;
    for (const SectionTop& b : tops) {
        if (!counts(b, windowHeight)) continue;
        if (!kept) {
            kept = b;
            continue;
        }
        const SectionTop& a = *kept;
        // The kept one sits lower but still at or above the top edge, so it stays: a.y -10 beats
        // b.y -300.
        if (a.y > b.y && a.y <= 0) continue;
        // The new one is the lower of the two tops at or above the edge, so it wins.
        if (b.y > a.y && b.y <= 0) {
            kept = b;
            continue;
        }
        // Otherwise the nearer top wins, the later on a tie: a.y -200 against b.y 50 keeps b.
        if (std::abs(b.y) <= std::abs(a.y)) kept = b;
    }
    if (!kept) return std::nullopt;
    return kept->index;
}

std::optional<int> SectionTracker::nearestToTop(const std::vector<SectionTop>& tops, double windowHeight) {
    std::optional<SectionTop> best;
    for (const SectionTop& top : tops) {
        if (!counts(top, windowHeight)) continue;
        if (!best || std::abs(top.y) <= std::abs(best->y)) best = top;
    }
    if (!best) return std::nullopt;
    return best->index;
}

std::vector<SectionTop> SectionTracker::topsOf(const QVariantList& items) {
    std::vector<SectionTop> tops;
    for (int i = 0; i < items.size(); ++i) {
        // An entry that is not a QQuickItem is skipped like a null one.
        auto* item = qobject_cast<QQuickItem*>(items.at(i).value<QObject*>());
        if (!item || !item->window()) continue;
        // The index is the position in `items`, so skipped entries leave gaps in the indexes.
        tops.push_back({i, item->mapToScene(QPointF(0, 0)).y(), item->height()});
    }
    return tops;
}

int SectionTracker::followScrollOf(const QVariantList& items, double windowHeight) {
    return followScroll(topsOf(items), windowHeight).value_or(-1);
}

int SectionTracker::nearestToTopOf(const QVariantList& items, double windowHeight) {
    return nearestToTop(topsOf(items), windowHeight).value_or(-1);
}

}  // namespace app
