#pragma once
// A detail screen's player that plays nothing, for benchmarks that measure the screen alone.
#include "pages/detail_transcribe/detail_audio_player.h"

class SilentDetailPlayer : public app::DetailAudioPlayer {
public:
    void play(const QString&, qint64) override {}
    void pause() override {}
    void stop() override {}
    void seek(qint64) override {}
    void setRate(double) override {}
    double rate() const override { return 1.0; }
    bool isPlaying() const override { return false; }
    qint64 position() const override { return 0; }
};
