// Which language the interface speaks. Japanese is the source text of every message, so it needs no
// translation; every other locale gets English from the translations embedded in the programs.
#pragma once

#include <QString>
#include <QStringList>

namespace nocturo {

enum class UiLanguage { Japanese, English };

// The system locale's choice as Qt reads it (LANGUAGE, LC_ALL, LC_MESSAGES, LANG): Japanese for a
// Japanese locale, English for every other.
UiLanguage localeLanguage();

// A chosen language ("ja", "en", any letter case) overrides the locale; empty or unknown falls back to
// NOCTURO_LANGUAGE from the environment (same values; for scripts and tests, since LANGUAGE would also
// translate the C library's own messages), then to the locale.
UiLanguage chooseLanguage(const QString& setting = QString());

// The setting's own spelling of a language: "ja" or "en".
QString languageCode(UiLanguage language);

// Installs the translations of the named catalogues ("engine" for the engine and the command line,
// "app" for the windows) into the running application. Japanese installs nothing. Returns false
// when a catalogue is missing from the program, which leaves its texts in Japanese.
bool installTranslations(UiLanguage language, const QStringList& catalogues);

// The language installed last (Japanese until installTranslations chose another).
UiLanguage currentLanguage();

}  // namespace nocturo
