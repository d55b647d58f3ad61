// The progress line of a batch on a terminal: files done, the file in work, time spent and left.
#pragma once

#include <QElapsedTimer>
#include <QString>

namespace nocturo::cli {

class ProgressLine {
public:
    // An inactive line (not a terminal, --quiet, one input) prints nothing.
    ProgressLine(bool on, int total) : on_(on), total_(total) { clock_.start(); }

    void show(int done, const QString& current);
    // Takes the line away before other output, which would otherwise run into it.
    void clear();

private:
    bool on_;
    int total_;
    bool shown_ = false;
    QElapsedTimer clock_;
};

}  // namespace nocturo::cli
