// The star-chart button: the shooting time to the clipboard, the dialog, the program started.
#include "app/desktop.h"
#include "app/error_boundary.h"
#include "app/form1.h"
#include "app/form3.h"
#include "app/sky_identify.h"
#include "chart/julian_day.h"
#include "chart/launch_template.h"
#include "chart/shot_utc.h"
#include "exif/exif_tags.h"
#include "ui_form1.h"
#include "ui_form3.h"

#include <QClipboard>
#include <QFileInfo>
#include <QMessageBox>
#include <QGuiApplication>
#include <QLocale>

#include <algorithm>

namespace nocturo {

namespace {

// The picture's clock facts as its entries hold them; what is missing stays empty.
ClockFacts readClockFacts(const TExifInfo* exif) {
    ClockFacts f;
    if (!exif) return f;
    auto item = [exif](const ExifTagFact& tag) -> const TEntryItem* {
        const int i = exif->Entrys().IndexOfTag(tag.tag, tag.ifd);
        return i < 0 ? nullptr : exif->Entrys().Items(i);
    };
    auto text = [&item](const ExifTagFact& tag) {
        const TEntryItem* e = item(tag);
        return e ? e->GetStringData().trimmed() : QString();
    };
    f.offsetTimeOriginal = text(exifTag("OffsetTimeOriginal"));
    f.offsetTime = text(exifTag("OffsetTime"));
    f.gpsDate = text(exifTag("GPSDateStamp"));
    if (const TEntryItem* e = item(exifTag("GPSTimeStamp")); e && e->DataCount() >= 3) {
        std::array<double, 3> hms{};
        for (int k = 0; k < 3; ++k) {
            const auto* r = std::get_if<TExifURational>(&e->Data(k));
            if (!r || r->Denominator == 0) return f;
            hms[static_cast<std::size_t>(k)] = static_cast<double>(r->Numerator) / r->Denominator;
        }
        f.gpsTime = hms;
    }
    return f;
}

}  // namespace

void TForm1::connectChartHandlers() {
    connectGuarded(ui->Button11, &QPushButton::clicked, this, [this] { Button11Click(); });
}

void TForm1::Button11Click() {
    if (!Form3) return;
    if (st.Shot.HasShotDate > 0) {
        // Read first: a text that is no date ends the command with everything as it was.
        const ShotDateTime t = readShotDateTime(st.Shot.ShotDateText);
        // The user's locale (the system's, unless the program or a test has set another).
        const QLocale locale;
        st.ChartDateText = localDateTimeText(t, locale);
        st.ChartJulianText = generalNumberText(julianDay(t.days), locale.decimalPoint());
        Form3->ui->Edit1->setText(st.ChartDateText);
        Form3->ui->Edit2->setText(st.ChartJulianText);
        // Neither button checked (before start-up set them) counts as the Julian day.
        st.ClipDateFormat = Form3->ui->RadioButton1->isChecked() ? 0 : 1;
        QGuiApplication::clipboard()->setText(st.ClipDateFormat == 0 ? st.Shot.ShotDateText : st.ChartJulianText);
    } else {
        Form3->ui->Edit1->setText(QStringLiteral("No Data"));
        Form3->ui->Edit2->setText(QStringLiteral("No Data"));
    }
    if (Form3->exec() == QDialog::Accepted) StartChartProgram();
}

void TForm1::StartChartProgram() {
    const QString options = st.ChartTemplate.trimmed();
    if (options.isEmpty()) {
        programStarter()(st.ChartProgram);
        return;
    }
    TemplateValues values;
    ShotUtc utc;
    if (st.Shot.HasShotDate > 0) {
        // Read before the dialog opened, so it reads here too.
        const ShotDateTime t = readShotDateTime(st.Shot.ShotDateText);
        values.date = t.date;
        values.time = t.time;
        values.julianDay = julianDay(t.days);
        utc = shootingUtc(t.date, t.time, readClockFacts(st.SourceExif.get()), st.ChartZone);
        values.utc = utc.utc;
    }
    if (st.ShotPosition) {
        values.latitude = st.ShotPosition->latitude;
        values.longitude = st.ShotPosition->longitude;
    }
    // The identified sky: the planetarium looks at the photographed field.
    if (const SolveResult* sky = skyIdentify_->solution()) {
        values.raDeg = sky->field.raCenter;
        values.decDeg = sky->field.decCenter;
        values.fovDeg = std::max(sky->field.widthDeg, sky->field.heightDeg);
    }
    // The sample's copy is gone once it is loaded: no file to hand on.
    if (QFileInfo(st.PicturePath).isFile()) values.file = st.PicturePath;
    const LaunchArguments launch = expandTemplate(options, values);
    if (!launch.ok) {
        showErrorMessage(this, launch.error + tr("\n星図ソフトは起動しませんでした。"));
        return;
    }
    programLauncher()(st.ChartProgram, launch.arguments);
    if (!launch.omitted.isEmpty()) {
        QMessageBox box(QMessageBox::Information, windowTitle(), omittedArgumentsMessage(launch.omitted, utc.problem),
                        QMessageBox::Ok, this);
        box.exec();
    }
}

}  // namespace nocturo
