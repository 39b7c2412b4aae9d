// The event bus: replay of the last event of a type, later delivery, cancel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>

#include "models/usb/pcm_data_event.h"
#include "utils/event_util.h"

using app::EventUtil;
using app::PcmDataEvent;

namespace {

// A type used only here; the bus keys replay and delivery by event type.
struct TextEvent {
    QString text;
};

// Five event-loop turns, enough here for queued replays and events to be delivered.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// Resetting the bus after each test keeps one test's last event from being replayed into the next.
class EventUtilTest : public ::testing::Test {
protected:
    void TearDown() override { EventUtil::resetForTest(); }
};

}  // namespace

// Of three earlier events only the last, "three", is replayed, and in a later turn. "four" also
// arrives only after the next turn.
TEST_F(EventUtilTest, LateListenerGetsTheLastEventFirstThenOnlyLaterOnes) {
    for (const char* t : {"one", "two", "three"}) EventUtil::publishEvent(TextEvent{t});
    settle();
    QStringList got;
    auto sub = EventUtil::listenEvent<TextEvent>([&](const TextEvent& e) { got << e.text; });
    EXPECT_TRUE(got.isEmpty());  // never inside listenEvent
    settle();
    EventUtil::publishEvent(TextEvent{"four"});
    EXPECT_EQ(got, QStringList{"three"});  // never inside publishEvent
    settle();
    EXPECT_EQ(got, (QStringList{"three", "four"}));
}

// A listener present before the publishes gets all three. One added after them, in the same turn,
// gets only the replay of "three", not the queued events.
TEST_F(EventUtilTest, ListenerAfterPublishesInTheSameStepGetsOnlyTheReplay) {
    QStringList early;
    auto first = EventUtil::listenEvent<TextEvent>([&](const TextEvent& e) { early << e.text; });
    for (const char* t : {"one", "two", "three"}) EventUtil::publishEvent(TextEvent{t});
    QStringList late;
    auto second = EventUtil::listenEvent<TextEvent>([&](const TextEvent& e) { late << e.text; });
    settle();
    EXPECT_EQ(early, (QStringList{"one", "two", "three"}));
    EXPECT_EQ(late, QStringList{"three"});
}

// With nothing of its type published yet, a listener gets no replay, and a PCM event never reaches
// a TextEvent listener.
TEST_F(EventUtilTest, NoReplayWithoutAnEarlierEventAndTypesStayApart) {
    QStringList got;
    auto sub = EventUtil::listenEvent<TextEvent>([&](const TextEvent& e) { got << e.text; });
    EventUtil::publishEvent(PcmDataEvent{QByteArray(4, '\0')});
    settle();
    EXPECT_TRUE(got.isEmpty());
    EventUtil::publishEvent(TextEvent{"a"});
    settle();
    EXPECT_EQ(got, QStringList{"a"});
}

// The replay delivers whichever event is last when it runs. "new" was published before that, so it
// arrives once as the replay and once as itself.
TEST_F(EventUtilTest, PublishBeforeTheReplayRunsIsDeliveredTwice) {
    EventUtil::publishEvent(TextEvent{"old"});
    settle();
    QStringList got;
    auto sub = EventUtil::listenEvent<TextEvent>([&](const TextEvent& e) { got << e.text; });
    EventUtil::publishEvent(TextEvent{"new"});
    settle();
    EXPECT_EQ(got, (QStringList{"new", "new"}));
}

// cancel() drops both the pending replay of "kept" and the queued "pending", and later publishes
// reach nothing; the subscription reports itself inactive.
TEST_F(EventUtilTest, NothingArrivesAfterCancelNotEvenAPendingReplayOrEvent) {
    EventUtil::publishEvent(TextEvent{"kept"});
    settle();
    int calls = 0;
    auto sub = EventUtil::listenEvent<TextEvent>([&](const TextEvent&) { ++calls; });
    EventUtil::publishEvent(TextEvent{"pending"});
    sub.cancel();
    settle();
    EventUtil::publishEvent(TextEvent{"after"});
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(sub.isActive());
}

// Replay state is not cleared between recordings: a new PCM listener first receives the block
// published earlier. Only the first delivery is kept.
TEST_F(EventUtilTest, TheLastPcmBlockOutlivesARecording) {
    EventUtil::publishEvent(PcmDataEvent{QByteArray("last block of the previous recording")});
    settle();
    QByteArray first;
    auto sub = EventUtil::listenEvent<PcmDataEvent>([&](const PcmDataEvent& e) {
        if (first.isEmpty()) first = e.data;
    });
    settle();
    EXPECT_EQ(first, QByteArray("last block of the previous recording"));
}
