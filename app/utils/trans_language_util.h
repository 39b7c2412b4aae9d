#pragma once

namespace app {

// The transcription and translation language lists.
class TransLanguageUtil {
public:
    static void initialize();
};

}  // namespace app
