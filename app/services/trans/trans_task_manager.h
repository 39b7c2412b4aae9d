#pragma once

namespace app {

// The cloud transcription queue.
class TransTaskManager {
public:
    static void init();
};

}  // namespace app
