#pragma once
// Which section an index marks while a column of sections scrolls. Positions are the tops of the
// sections' elements in window coordinates; a section without an element on screen is left out.
#include <QObject>
#include <QQmlEngine>
#include <QVariantList>
#include <optional>
#include <vector>

namespace app {

struct SectionTop {
    int index = 0;      // the section's place in the column
    double y = 0;       // top in window coordinates
    double height = 0;  // of the element found
};

class SectionTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static SectionTracker* create(QQmlEngine*, QJSEngine*);

    // A section counts when its top is inside the window, or above it while a part of the
    // element is still below the window's top edge.
    static bool counts(const SectionTop& top, double windowHeight);
    // The settings screen: the counted sections reduced pairwise, preferring a top at or above the
    // window's top edge and otherwise the top nearer to it (the later one on a tie).
    static std::optional<int> followScroll(const std::vector<SectionTop>& tops, double windowHeight);
    // The user guide: the counted heading nearest to the window's top edge, the later one on a tie.
    static std::optional<int> nearestToTop(const std::vector<SectionTop>& tops, double windowHeight);

    // QML: `items` holds one item per section (null when it has no element); the result is the
    // section's index, -1 when none counts.
    Q_INVOKABLE static int followScrollOf(const QVariantList& items, double windowHeight);
    Q_INVOKABLE static int nearestToTopOf(const QVariantList& items, double windowHeight);

private:
    SectionTracker() = default;
    static std::vector<SectionTop> topsOf(const QVariantList& items);
};

}  // namespace app
