#pragma once
#include <QString>
#include <array>

namespace app {

enum class Language { system, chinese, english };

inline constexpr std::array<Language, 3> kLanguages = {Language::system, Language::chinese, Language::english};

// "zh", "en", or "system".
QString languageCode(Language language);

}  // namespace app
