/*
 * Builds the screens' player: the factory set through setFactory when one is set, otherwise a
 * SoundServerPlayer; the factory is kept in a function-local static for the whole process.
 */
#include "detail_audio_player.h"

#include <utility>

#include "pages/detail_transcribe/sound_server_player.h"

namespace app {
namespace {
DetailAudioPlayer::Factory& factory() {
    static DetailAudioPlayer::Factory f;
    return f;
}
}  // namespace

std::unique_ptr<DetailAudioPlayer> DetailAudioPlayer::make() {
    if (factory()) return factory()();
    return std::make_unique<SoundServerPlayer>();
}

void DetailAudioPlayer::setFactory(Factory f) { factory() = std::move(f); }

}  // namespace app
