// nocturo-cli: the engine of Nocturo without a window.
#include "commands.h"
#include "common/interface_language.h"
#include "console.h"

#include <QGuiApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

void printUsage(FILE* out) {
    std::fputs(
        "usage: nocturo-cli <command> [options] ...\n"
        "commands:\n"
        "  extract   star extraction of pictures (nocturo-cli extract --help)\n"
        "  exif      the EXIF data a picture carries (nocturo-cli exif --help)\n"
        "  summary-join OUT.csv IN.csv...  joins the --summary files of several runs (summary-join --help)\n"
        "  stars     the star catalogue of pictures, one row per star (nocturo-cli stars --help)\n"
        "  --version the version, in the same line as nocturo --version\n",
        out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return 2;
    }
    const char* command = argv[1];
    if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
        printUsage(stdout);
        return 0;
    }
    if (std::strcmp(command, "--version") == 0) {
        std::printf("nocturo-cli %s\n", NOCTURO_VERSION);
        return 0;
    }
    // Text is drawn into pictures (the shooting-data strip), which needs fonts and so a GUI
    // application; without a display the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a session (a batch job, a container) Qt would take a runtime folder of its own and
    // say so on every run; the same folder, made quietly.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QByteArray dir = "/tmp/runtime-" + QByteArray::number(static_cast<qulonglong>(getuid()));
        if (mkdir(dir.constData(), 0700) == 0 || errno == EEXIST) qputenv("XDG_RUNTIME_DIR", dir);
    }
    // A file-size limit (ulimit -f) then fails the write with EFBIG, which is reported and leaves the
    // old file, instead of killing the run halfway.
    std::signal(SIGXFSZ, SIG_IGN);
    int appArgc = 1;
    QGuiApplication app(appArgc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nocturo-cli"));
    // Messages follow the locale; what other programs read (JSON, CSV, exit codes) never does. The
    // engine's texts are Japanese in the code, the command line's own English.
    const nocturo::UiLanguage language = nocturo::chooseLanguage();
    nocturo::installTranslations(language, {QStringLiteral("engine")});
    nocturo::installTranslations(language, {QStringLiteral("cli")}, nocturo::UiLanguage::English);
    if (std::strcmp(command, "extract") == 0) return runExtract(argc - 1, argv + 1);
    if (std::strcmp(command, "exif") == 0) return runExif(argc - 1, argv + 1);
    if (std::strcmp(command, "summary-join") == 0) return runSummaryJoin(argc - 1, argv + 1);
    if (std::strcmp(command, "stars") == 0) return runStars(argc - 1, argv + 1);
    nocturo::cli::printErr(
        QStringLiteral("nocturo-cli: %1")
            .arg(nocturo::cli::Words::tr("unknown command '%1'").arg(QString::fromLocal8Bit(command))));
    printUsage(stderr);
    return 2;
}
