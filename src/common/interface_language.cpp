/*
 * The last chosen language is kept in one file-level variable: installTranslations writes it and
 * currentLanguage reads it. chooseLanguage takes the setting first, then NOCTURO_LANGUAGE, then
 * the system locale. installTranslations loads one .qm per catalogue from the resources unless the
 * language is the catalogue's source language.
 */
#include "common/interface_language.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

#include <optional>

namespace nocturo {
namespace {

UiLanguage installed = UiLanguage::Japanese;

// Accepts "ja", "ja_JP" or "ja-JP" in any case, but not "jav".
bool isJapanese(const QString& name) {
    return name.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0 ||
           name.startsWith(QLatin1String("ja_"), Qt::CaseInsensitive) ||
           name.startsWith(QLatin1String("ja-"), Qt::CaseInsensitive);
}

// Trims blanks, so " EN " counts; unlike isJapanese, "ja_JP" gives nullopt.
std::optional<UiLanguage> namedLanguage(const QString& name) {
    const QString code = name.trimmed();
    if (code.compare(QLatin1String("ja"), Qt::CaseInsensitive) == 0) return UiLanguage::Japanese;
    if (code.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0) return UiLanguage::English;
    return std::nullopt;
}

}  // namespace

UiLanguage localeLanguage() {
    // The first language the user put first decides; "C" or "POSIX" count as English.
    const QStringList languages = QLocale::system().uiLanguages();
    return !languages.isEmpty() && isJapanese(languages.first()) ? UiLanguage::Japanese : UiLanguage::English;
}

UiLanguage chooseLanguage(const QString& setting) {
    if (const auto chosen = namedLanguage(setting)) return *chosen;
    if (const auto chosen = namedLanguage(qEnvironmentVariable("NOCTURO_LANGUAGE"))) return *chosen;
    return localeLanguage();
}

QString languageCode(UiLanguage language) {
    return language == UiLanguage::Japanese ? QStringLiteral("ja") : QStringLiteral("en");
}

bool installTranslations(UiLanguage language, const QStringList& catalogues, UiLanguage source) {
    // Set before anything loads, so currentLanguage reports the language even when no translation
    // is installed.
    installed = language;
    if (language == source) return true;
    bool all = true;
    for (const QString& catalogue : catalogues) {
        // Owned by the application, so it lives as long as the texts it translates.
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QStringLiteral(":/i18n/%1_%2.qm").arg(catalogue, languageCode(language))) &&
            QCoreApplication::installTranslator(translator))
            continue;
        // A translator that fails to load or install is deleted at once. The remaining catalogues
        // are still tried, and the result becomes false.
        delete translator;
        all = false;
    }
    return all;
}

UiLanguage currentLanguage() { return installed; }

}  // namespace nocturo
