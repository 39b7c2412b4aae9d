#include "position_follower.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "pages/detail_transcribe/detail_audio_player.h"

namespace app {

namespace {
// A player whose position stands still (the sound server catching up) is looked at again after
// this long at the soonest, so a stall costs no spin.
constexpr int kStalledRetryMs = 50;
}  // namespace

PositionFollower::PositionFollower(DetailAudioPlayer& player, NextMoment nextMoment, QObject* parent)
    : QObject(parent), player_(player), nextMoment_(std::move(nextMoment)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &PositionFollower::wake);
    connect(&player_, &DetailAudioPlayer::positionChanged, this, &PositionFollower::report);
    connect(&player_, &DetailAudioPlayer::playingChanged, this, [this](bool playing) {
        if (playing)
            report(player_.position());
        else
            timer_.stop();
    });
}

void PositionFollower::report(qint64 ms) {
    emit moved(ms);
    lastWake_ = -1;
    if (player_.isPlaying())
        arm(ms);
    else
        timer_.stop();
}

void PositionFollower::arm(qint64 from) {
    target_ = nextMoment_(from);
    if (target_ == std::numeric_limits<qint64>::max()) {
        timer_.stop();  // nothing changes any more: the end of the file comes as its own report
        return;
    }
    const double rate = std::max(player_.rate(), 0.1);
    const auto ms = qint64(std::ceil(double(std::max<qint64>(target_ - from, 1)) / rate));
    timer_.start(int(std::min<qint64>(ms, std::numeric_limits<int>::max())));
}

void PositionFollower::wake() {
    ++wakeUps_;
    if (!player_.isPlaying()) return;
    const qint64 at = player_.position();
    if (at >= target_) {
        report(at);
        return;
    }
    // Early: the sound runs a little behind the clock. Wait for the rest, and longer when the
    // position has not moved since the last look.
    const double rate = std::max(player_.rate(), 0.1);
    qint64 ms = qint64(std::ceil(double(target_ - at) / rate));
    if (at == lastWake_) ms = std::max<qint64>(ms, kStalledRetryMs);
    lastWake_ = at;
    timer_.start(int(std::max<qint64>(ms, 1)));
}

}  // namespace app
