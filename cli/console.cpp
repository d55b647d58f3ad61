#include "console.h"

#include <QByteArray>

namespace nocturo::cli {

namespace {

// QCommandLineParser's own errors, which Qt looks up in its own context: listed here so that the
// command line's catalogue carries them in Japanese. Its help texts are left out: --help stays English.
[[maybe_unused]] const char* const kParserErrors[] = {
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown option '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unknown options: %1."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Missing value after '%1'."),
    QT_TRANSLATE_NOOP("QCommandLineParser", "Unexpected value after '%1'."),
};

}  // namespace

void writeText(std::FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), to);
}

void printOut(const QString& text) {
    writeText(stdout, text);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printErr(const QString& text) {
    writeText(stderr, text);
    std::fputc('\n', stderr);
}

}  // namespace nocturo::cli
