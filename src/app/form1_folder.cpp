// Paging through the pictures of the shown picture's folder (Page Down / Page Up, Space /
// Backspace on the fitted view): in natural name order, with the image-size dialog's last choices
// and without showing it, stopping at the first and the last picture as Gwenview does. The folder
// is listed anew at every step, so files that came or went meanwhile are taken as they are now.
#include "app/form1.h"
#include "app/picture_files.h"
#include "common/natural_order.h"

#include <QFileInfo>
#include <QTimer>

namespace nocturo {

void TForm1::StepInFolder(int step) {
    // The sample and a picture of no folder have no neighbours.
    if (st.ShownPicturePath.isEmpty() || st.ShownPicturePath == st.TempPath1 || !Form2) return;
    // A step that failed to load goes on from the picture it tried, so that one broken file does
    // not stop the paging; any other picture shown since then starts afresh.
    const bool fromFailed = !failedStepPath_.isEmpty() && failedStepFrom_ == st.ShownPicturePath;
    const QFileInfo anchor(fromFailed ? failedStepPath_ : st.ShownPicturePath);
    const QStringList pictures = picturesInFolder(anchor.absolutePath());
    QStringList names;
    names.reserve(pictures.size());
    for (const QString& path : pictures) names << QFileInfo(path).fileName();
    const qsizetype index = naturalNeighbour(names, anchor.fileName(), step);
    if (index < 0) return;  // at an end: the picture stays

    // The dialog holds its designed state until the first timer tick fills it from the settings.
    if (Timer1->isActive()) Timer1Timer();
    // Read before anything changes: a long side of letters ends the step at its message.
    const LoadChoice choice = imageSizeChoice(true);
    const QString shown = st.ShownPicturePath;
    const QString previousPath = st.PicturePath;
    st.PicturePath = pictures[index];
    if (!LoadPicture(choice)) {
        // The message has been shown; the picture on the screen is still the one it names.
        st.PicturePath = previousPath;
        failedStepPath_ = pictures[index];
        failedStepFrom_ = shown;
        return;
    }
    failedStepPath_.clear();
    failedStepFrom_.clear();
    // The loader's caption with the place in the folder, as it was listed for this step.
    setWindowTitle(windowTitle() + QStringLiteral("  (%1 / %2)").arg(index + 1).arg(pictures.size()));
}

}  // namespace nocturo
