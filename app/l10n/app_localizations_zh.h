/*
 * Declares the Chinese localization, whose texts its constructor sets.
 */
#pragma once
#include "app_localizations.h"

namespace app {

class AppLocalizationsZh : public AppLocalizations {
public:
    AppLocalizationsZh();
};

}  // namespace app
