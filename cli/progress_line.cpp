/*
 * Draws the batch's progress line on stderr. show rebuilds the whole line on each call from the
 * count done and the time spent, returns to the line's start with a carriage return, and erases
 * whatever an older, longer line left behind. clear erases the line only when one is on screen, so
 * callers can call it before any other output.
 */
#include "progress_line.h"

#include "console.h"

#include <QFileInfo>

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace nocturo::cli {

namespace {

// Minutes and seconds, with hours only from an hour on: 125 s reads 2:05, 3725 s reads 1:02:05.
QString clockText(qint64 ms) {
    const qint64 s = ms / 1000;
    const QChar zero(u'0');
    return s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, zero).arg(s % 60, 2, 10, zero)
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, zero);
}

}  // namespace

void ProgressLine::show(int done, const QString& current) {
    if (!on_) return;
    const qint64 elapsed = clock_.elapsed();
    // Time left is the mean time per finished file times the files remaining: 60000 ms for 3 of 10
    // gives 140000 ms, shown as 2:20. Before the first file finishes it reads --:--.
    const QString left = done > 0 ? clockText(elapsed * (total_ - done) / done) : QStringLiteral("--:--");
    QString line = Words::tr("[%1/%2] %3  elapsed %4  left %5")
                       .arg(done)
                       .arg(total_)
                       .arg(QFileInfo(current).fileName(), clockText(elapsed), left);
    // The line must not wrap, or the next update would not overwrite it.
    winsize ws{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && line.size() >= ws.ws_col)
        line = line.left(ws.ws_col - 1);
    writeText(stderr, u'\r' + line + QStringLiteral("\x1b[K"));
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace nocturo::cli
