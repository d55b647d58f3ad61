// "Identify the sky" in the main window: a command (button over the view, key I) that plate-solves
// the picture on show on a thread of its own, with the seconds and the solver's step beside the
// button and the button turned into a cancel while it runs; on success the constellation lines and
// the names of constellations, stars and deep-sky objects over the view buffer (following zoom and
// pan; toggled with their own button and key L, kept as SKY in the settings) and the field's figures
// in the shooting-data list. A failure says why in one line. Loading another picture drops the
// solution and a run in work. Nothing is drawn into the pictures unless a save asks for it.
#pragma once

#include "common/work_image.h"
#include "solve/plate_solve.h"

#include <QElapsedTimer>
#include <QObject>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QLabel;
class QPainter;
class QPushButton;
class QTimer;

namespace nocturo {

class TForm1;

class SkyIdentify : public QObject {
    Q_OBJECT

public:
    explicit SkyIdentify(TForm1& form);
    ~SkyIdentify() override;  // cancels a run and waits for its end

    // The command: starts a run for the picture on show, or cancels the one in work.
    void trigger();
    void cancel();
    bool running() const { return running_ != 0; }

    // The overlay's toggle.
    void setShown(bool on);
    bool isShown() const;

    // Called just before a load replaces the shown picture: a run in work is cancelled and its
    // result dropped; the picture stays alive while the worker may still read it.
    void pictureReplacing(const std::shared_ptr<const WorkImage>& shown);

    // Takes a solution of the picture on show as a run's end does: the overlay and the list's lines.
    void adopt(SolveResult result);
    // The solution of the picture on show, when there is one.
    const SolveResult* solution() const { return result_ ? &*result_ : nullptr; }
    // Whether a save should be asked about: a solution shown over the view.
    bool overlayVisible() const { return solution() && isShown(); }

    // The overlay over the view buffer already painted.
    void paint(QPainter& painter) const;

    // How the runs are made; tests set a shorter limit or another program.
    SolveOptions& options() { return options_; }

    QAction* identifyAction() const { return identifyAction_; }
    QAction* overlayAction() const { return overlayAction_; }
    QLabel* label() const { return label_; }

private:
    void start();
    void finished(quint64 generation, SolveResult result);
    void showFieldLines();
    void updateStatus();
    void applyShown(bool on);

    TForm1& form_;
    QAction* identifyAction_ = nullptr;
    QAction* overlayAction_ = nullptr;
    QPushButton* identifyButton_ = nullptr;
    QPushButton* overlayButton_ = nullptr;
    QLabel* label_ = nullptr;
    QTimer* clock_ = nullptr;
    QElapsedTimer elapsed_;
    QString step_;  // the solver's last progress text

    SolveOptions options_;
    quint64 generation_ = 1;      // the picture on show; every load counts on
    quint64 running_ = 0;         // the picture of the run in work, 0 when idle
    bool startWhenIdle_ = false;  // asked for while a cancelled run was still ending
    std::atomic<bool> cancel_{false};
    std::optional<SolveResult> result_;
    std::thread worker_;
    std::vector<std::shared_ptr<const WorkImage>> retired_;
};

}  // namespace nocturo
