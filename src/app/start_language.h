// The language of a run, chosen once before any window exists: the settings' LANG key ("ja" or
// "en"), else NOCTURO_LANGUAGE, else the locale. The windows read their texts when they are made,
// so the translators must be in place first.
#pragma once

#include "common/interface_language.h"
#include "settings/control_folder.h"

#include <QString>

namespace nocturo {

// What the choice of the control folder depends on for this run of the program (its folder, the
// user's configuration folders); looked at only, nothing is created.
ControlFolderSearch programControlFolderSearch();

// The language the settings file of this run asks for, as chooseLanguage() settles it. The file is
// the one start-up will read: in controlFolderOverride when given, else in the control folder
// chosen from programControlFolderSearch(). A missing or unreadable file leaves the choice to the
// environment and the locale.
UiLanguage startLanguage(const QString& controlFolderOverride = QString());

}  // namespace nocturo
