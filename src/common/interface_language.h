// Which language the interface speaks. Japanese is the source text of the engine's and the windows'
// messages, so they need no translation there; every other locale gets English from the translations
// embedded in the programs. The command line's own words are English in the code, translated to Japanese.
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

// Installs the translations of the named catalogues, whose texts are written in `source` ("engine"
// for the engine, "app" for the windows: Japanese; "cli" for the command line's own words: English),
// into the running application: ":/i18n/<name>_<language>.qm". The source language installs
// nothing. Returns false when a catalogue is missing from the program, which leaves its texts as
// written.
bool installTranslations(UiLanguage language, const QStringList& catalogues, UiLanguage source = UiLanguage::Japanese);

// The language installed last (Japanese until installTranslations chose another).
UiLanguage currentLanguage();

}  // namespace nocturo
