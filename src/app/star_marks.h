// The star marks over the main window's view: a toggle (button on the side panel, key M) that
// circles every star of the catalogue over the view buffer, following zoom and pan, and shows the
// frame's figures beside the star count. The catalogue of the picture as loaded is built on a
// thread of its own; the view never waits for it, and a result for a picture no longer shown is
// dropped. Nothing is ever drawn into the pictures.
#pragma once

#include "catalogue/catalogue.h"
#include "common/work_image.h"

#include <QObject>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

class QAction;
class QLabel;
class QPainter;
class QPushButton;

namespace nocturo {

class TForm1;

class StarMarks : public QObject {
    Q_OBJECT

public:
    explicit StarMarks(TForm1& form);
    ~StarMarks() override;  // waits for a catalogue in work

    void setShown(bool on);
    bool isShown() const;

    // Called just before a load replaces the shown picture (`shown` held st.SourceImage): a
    // catalogue in work may still read it, so it is kept until that ends; the new picture's
    // catalogue starts once the load is done.
    void pictureReplacing(const std::shared_ptr<const WorkImage>& shown);

    // The circles, over the view buffer already painted.
    void paint(QPainter& painter) const;

    // The catalogue of the picture on show, when it is built.
    const catalogue::Catalogue* catalogue() const;
    // Whether a catalogue is in work (for this picture or one no longer shown).
    bool busy() const { return running_ != 0; }
    QAction* action() const { return action_; }
    QLabel* label() const { return label_; }

    // Where the marks are drawn: the colour of the circles and their radius in window pixels.
    static QColor markColour();
    static double markRadius(double fwhm, double viewScale);

private:
    void apply(bool on);
    void startIfNeeded();
    void finished(quint64 generation, catalogue::Catalogue result);
    void updateLabel();
    void placeLabel();
    bool eventFilter(QObject* watched, QEvent* event) override;

    TForm1& form_;
    QAction* action_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* label_ = nullptr;
    quint64 generation_ = 1;  // the picture on show; every load counts on
    quint64 running_ = 0;     // the picture the worker catalogues, 0 when it is idle
    std::optional<catalogue::Catalogue> result_;
    quint64 resultFor_ = 0;
    std::thread worker_;
    std::vector<std::shared_ptr<const WorkImage>> retired_;  // replaced pictures the worker may still read
};

}  // namespace nocturo
