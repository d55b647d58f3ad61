// The interface language: which one is chosen, and messages that carry their Japanese source beside
// the English shown to people (programs read the source, whatever the language).
#include "common/error_text.h"
#include "common/interface_language.h"
#include "common/jpeg_codec.h"
#include "common/wording.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <new>
#include <optional>

using namespace nocturo;

namespace {

// Translators live in an application; each test runs in a process of its own (gtest_discover_tests).
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "common_language_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// NOCTURO_LANGUAGE for one scope.
class EnvironmentLanguage {
public:
    explicit EnvironmentLanguage(const char* value)
        : old_(qgetenv("NOCTURO_LANGUAGE")), had_(qEnvironmentVariableIsSet("NOCTURO_LANGUAGE")) {
        if (value)
            qputenv("NOCTURO_LANGUAGE", value);
        else
            qunsetenv("NOCTURO_LANGUAGE");
    }
    ~EnvironmentLanguage() {
        if (had_)
            qputenv("NOCTURO_LANGUAGE", old_);
        else
            qunsetenv("NOCTURO_LANGUAGE");
    }

private:
    QByteArray old_;
    bool had_;
};

TEST(ChooseLanguage, SettingThenEnvironmentThenLocale) {
    // The locale cannot change inside one process; where both are unknown the answer is the
    // locale's (the command-line tests vary the locale itself).
    const UiLanguage locale = localeLanguage();
    struct Case {
        const char* setting;
        const char* environment;             // nullptr: unset
        std::optional<UiLanguage> expected;  // nullopt: the locale's
    };
    const Case cases[] = {
        {"ja", nullptr, UiLanguage::Japanese},
        {"en", nullptr, UiLanguage::English},
        {"EN", nullptr, UiLanguage::English},
        {" ja\t", nullptr, UiLanguage::Japanese},
        {"ja", "en", UiLanguage::Japanese},  // the setting wins over the environment
        {"en", "ja", UiLanguage::English},
        {"", "en", UiLanguage::English},
        {"", "JA", UiLanguage::Japanese},
        {"fr", "en", UiLanguage::English},  // an unknown setting falls back
        {"ja_JP", "en", UiLanguage::English},
        {"english", "ja", UiLanguage::Japanese},
        {"", nullptr, std::nullopt},
        {"", "", std::nullopt},
        {"de", "fr", std::nullopt},
        {"", "ja_JP.UTF-8", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("setting '") + c.setting + "', NOCTURO_LANGUAGE " +
                     (c.environment ? std::string("'") + c.environment + "'" : std::string("unset")));
        const EnvironmentLanguage environment(c.environment);
        EXPECT_EQ(chooseLanguage(QString::fromLatin1(c.setting)), c.expected.value_or(locale));
    }
    EXPECT_EQ(languageCode(UiLanguage::Japanese), QStringLiteral("ja"));
    EXPECT_EQ(languageCode(UiLanguage::English), QStringLiteral("en"));
}

TEST(InstallTranslations, JapaneseIsTheSourceAndEnglishIsBuiltIn) {
    application();
    const auto shown = [] { return QCoreApplication::translate("nocturo::jpeg", "JPEG として読めません: %1"); };
    EXPECT_TRUE(installTranslations(UiLanguage::Japanese, {QStringLiteral("engine")}));
    EXPECT_EQ(currentLanguage(), UiLanguage::Japanese);
    EXPECT_EQ(shown(), QStringLiteral("JPEG として読めません: %1"));
    // A catalogue the program lacks is reported, and its texts stay Japanese.
    EXPECT_FALSE(installTranslations(UiLanguage::English, {QStringLiteral("nosuch")}));
    EXPECT_EQ(shown(), QStringLiteral("JPEG として読めません: %1"));
    EXPECT_TRUE(installTranslations(UiLanguage::English, {QStringLiteral("engine")}));
    EXPECT_EQ(currentLanguage(), UiLanguage::English);
    EXPECT_EQ(shown(), QStringLiteral("Cannot read as JPEG: %1"));
}

TEST(InstallTranslations, AnEnglishSourceCatalogueIsTranslatedOnlyForJapanese) {
    application();
    // English is its source: nothing to load, so nothing can be missing.
    EXPECT_TRUE(installTranslations(UiLanguage::English, {QStringLiteral("nosuch")}, UiLanguage::English));
    EXPECT_EQ(currentLanguage(), UiLanguage::English);
    // Japanese needs its translation, which this program lacks.
    EXPECT_FALSE(installTranslations(UiLanguage::Japanese, {QStringLiteral("nosuch")}, UiLanguage::English));
    EXPECT_EQ(currentLanguage(), UiLanguage::Japanese);
}

TEST(Wording, ArgumentsGoIntoBothTextsAndNestedMessagesKeepTheirLanguage) {
    application();
    ASSERT_TRUE(installTranslations(UiLanguage::English, {QStringLiteral("engine")}));
    const Wording inner = Wording::translate("nocturo::jpeg", "JPEG として読めません: %1").arg(QStringLiteral("bad"));
    EXPECT_EQ(inner.shown(), QStringLiteral("Cannot read as JPEG: bad"));
    EXPECT_EQ(inner.source(), QStringLiteral("JPEG として読めません: bad"));
    const Wording outer = Wording::translate("nocturo::files", "ファイルを書き込めません: %1 (%2)")
                              .arg(QStringLiteral("/x/%2.jpg"), QStringLiteral("full"));
    // The path's own "%2" is not taken for a placeholder.
    EXPECT_EQ(outer.shown(), QStringLiteral("Cannot write the file: /x/%2.jpg (full)"));
    EXPECT_EQ(outer.source(), QStringLiteral("ファイルを書き込めません: /x/%2.jpg (full)"));
    const Wording joined = Wording(QStringLiteral("PNG: ")) + inner;
    EXPECT_EQ(joined.shown(), QStringLiteral("PNG: Cannot read as JPEG: bad"));
    EXPECT_EQ(joined.source(), QStringLiteral("PNG: JPEG として読めません: bad"));
    const Wording numbers =
        Wording::translate("nocturo::jpeg", "画像が大きすぎます: %1 x %2 ピクセル (picture too large)")
            .arg(40000)
            .arg(qint64{30000});
    EXPECT_EQ(numbers.shown(), QStringLiteral("Picture too large: 40000 x 30000 pixels"));
    EXPECT_EQ(numbers.source(), QStringLiteral("画像が大きすぎます: 40000 x 30000 ピクセル (picture too large)"));
    // A text no catalogue has is the same in both.
    const Wording plain(QStringLiteral("libjpeg: 42"));
    EXPECT_EQ(plain.shown(), plain.source());
}

// The engine's errors in English for people, with the Japanese that a summary's error column keeps.
TEST(Wording, ErrorsCarryTheShownTextAndTheSource) {
    application();
    ASSERT_TRUE(installTranslations(UiLanguage::English, {QStringLiteral("engine")}));
    const QByteArray garbage("not a picture at all");
    std::exception_ptr thrown;
    try {
        jpeg::decodeMemory(reinterpret_cast<const std::uint8_t*>(garbage.constData()),
                           static_cast<std::size_t>(garbage.size()));
    } catch (...) {
        thrown = std::current_exception();
    }
    ASSERT_TRUE(thrown);
    const Wording w = exceptionWording(thrown);
    EXPECT_TRUE(w.shown().startsWith(QStringLiteral("Cannot read as JPEG: Not a JPEG file")))
        << w.shown().toStdString();
    EXPECT_TRUE(w.source().startsWith(QStringLiteral("JPEG として読めません: Not a JPEG file")))
        << w.source().toStdString();
    EXPECT_EQ(exceptionText(thrown), w.shown());

    struct Case {
        std::exception_ptr error;
        const char* shown;
        const char* source;
    };
    const Case cases[] = {
        {std::make_exception_ptr(std::bad_alloc()), "Out of memory", "メモリが足りません (out of memory)"},
        {std::make_exception_ptr(42), "Unknown error", "不明なエラーです (unknown error)"},
        {std::make_exception_ptr(std::runtime_error("plain")), "plain", "plain"},
        {std::make_exception_ptr(jpeg::JpegError("libjpeg says no")), "libjpeg says no", "libjpeg says no"},
    };
    for (const Case& c : cases) {
        const Wording got = exceptionWording(c.error);
        EXPECT_EQ(got.shown(), QString::fromUtf8(c.shown));
        EXPECT_EQ(got.source(), QString::fromUtf8(c.source));
    }
}

}  // namespace
