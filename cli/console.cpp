#include "console.h"

#include <QByteArray>

namespace nocturo::cli {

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
