/*
 * Declares the English localization, whose texts its constructor sets.
 */
#pragma once
#include "app_localizations.h"

namespace app {

class AppLocalizationsEn : public AppLocalizations {
public:
    AppLocalizationsEn();
};

}  // namespace app
