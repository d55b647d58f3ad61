#include "app/form3.h"

#include "app/desktop.h"
#include "app/english_layout.h"

#include "app/error_boundary.h"
#include "app/mouse_press.h"
#include "app/state.h"
#include "common/paths.h"
#include "ui_form3.h"


#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QComboBox>
#include <QCompleter>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>

#include <QPushButton>

#include <QUrl>

#include <limits>

namespace nocturo {

namespace {

// The folder of installed programs, where the file dialog starts.
const QString kProgramsFolder = QStringLiteral("/usr/bin");

// Stellarium's own options (its manual page and parser): the date as yyyymmdd and the time as
// hh:mm:ss, both read as UT; the place only in its d ' " form.
const QString kStellariumTemplate = QStringLiteral(
    "--sky-date={utc_yyyymmdd} --sky-time={utc_time} --latitude={lat_dms} --longitude={lon_dms}");

// Stellarium by its file name: "stellarium", or the "Stellarium-…" of its AppImage.
bool isStellarium(const QString& path) {
    const QString base = QFileInfo(path.trimmed()).fileName().toLower();
    return base == u"stellarium" || base.startsWith(u"stellarium-");
}

}  // namespace

TForm3::TForm3(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TForm3>()) {
    ui->setupUi(this);
    fitEnglishCaptions(*ui);
    // None of the buttons is a default button (the layout says so): Enter in the program list
    // must neither register a program nor start one.
    // The start button chooses the program, then closes the dialog with OK.
    connect(ui->Button1, &QPushButton::clicked, this, [this] {
        runHandler(this, [this] { Button1Click(); });
        accept();
    });
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
    connectGuarded(ui->Button4, &QPushButton::clicked, this, [this] { Button4Click(); });
    // A program is chosen by its exact name: the box's completion must not turn a name typed in
    // other letter case into a registered one when the box loses focus.
    if (QCompleter* completer = ui->ComboBox1->completer()) completer->setCaseSensitivity(Qt::CaseSensitive);
    // A template too long to start with is refused when the program starts, never cut here.
    ui->Edit3->setMaxLength(std::numeric_limits<int>::max());
    templateExample_ = ui->Edit3->placeholderText();
    connect(ui->ComboBox1, &QComboBox::editTextChanged, this, [this] { showChosenTemplate(); });
    connect(ui->Edit3, &QLineEdit::textEdited, this, [this](const QString& text) { keepTypedTemplate(text); });
    connect(ui->Edit4, &QLineEdit::textEdited, this, [this](const QString& text) { keepTypedZone(text); });
    ui->Panel1->installEventFilter(this);
    ui->Panel1->setCursor(Qt::PointingHandCursor);
    // Programs may also be registered by dropping them on the dialog.
    setAcceptDrops(true);
}

TForm3::~TForm3() = default;

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // The help panel opens its page once per click: a double click's second press is no new one.
    if (watched == ui->Panel1 && event->type() == QEvent::MouseButtonPress) {
        if (pressedButton(event) == Qt::LeftButton) runHandler(this, [this] { Panel1Click(); });
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

int TForm3::findChosenEntry() const {
    const QString name = ui->ComboBox1->currentText().trimmed();
    int found = -1;
    for (int i = 0; i < st->ChartProgramCount; ++i)
        if (fileNamePart(st->ChartPrograms[static_cast<std::size_t>(i)]).trimmed() == name) found = i;
    return found;
}

void TForm3::fillComboFromList() {
    ui->ComboBox1->clear();
    ui->ComboBox1->setEditText(QString());
    for (int i = 0; i < st->ChartProgramCount; ++i)
        ui->ComboBox1->addItem(fileNamePart(st->ChartPrograms[static_cast<std::size_t>(i)]));
}

void TForm3::showChosenTemplate() {
    if (!st) return;
    const int found = findChosenEntry();
    const auto i = static_cast<std::size_t>(found);
    ui->Edit3->setText(found >= 0 ? st->ChartTemplates[i] : QString());
    ui->Edit3->setEnabled(found >= 0);
    ui->Edit4->setText(found >= 0 ? st->ChartZones[i] : QString());
    ui->Edit4->setEnabled(found >= 0);
    // An empty Stellarium entry shows what its template could be; only registering fills it in.
    ui->Edit3->setPlaceholderText(found >= 0 && isStellarium(st->ChartPrograms[i])
                                      ? kStellariumTemplate
                                      : templateExample_);
    ui->Label4->clear();
}

void TForm3::keepTypedTemplate(const QString& text) {
    if (!st) return;
    const int found = findChosenEntry();
    if (found >= 0) st->ChartTemplates[static_cast<std::size_t>(found)] = text;
}

void TForm3::keepTypedZone(const QString& text) {
    if (!st) return;
    const int found = findChosenEntry();
    if (found >= 0) st->ChartZones[static_cast<std::size_t>(found)] = text.trimmed();
}

void TForm3::Button1Click() {
    const int found = findChosenEntry();
    const auto i = static_cast<std::size_t>(found);
    if (found >= 0) {
        st->ChartTemplates[i] = ui->Edit3->text();
        st->ChartZones[i] = ui->Edit4->text().trimmed();
    }
    st->ChartProgram = found >= 0 ? st->ChartPrograms[i] : QString();
    st->ChartTemplate = found >= 0 ? st->ChartTemplates[i] : QString();
    st->ChartZone = found >= 0 ? st->ChartZones[i] : QString();
}

void TForm3::Button3Click() {
    QFileDialog dialog(this, QString(), kProgramsFolder);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Programs on this system have no extension of their own: the first filter shows the files
    // that may be run, the second everything.
    const QString executables = tr("実行ファイル (*)");
    dialog.setNameFilters({executables, tr("すべてのファイル (*)")});
    const QDir::Filters base = QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot;
    dialog.setFilter(base | QDir::Executable);
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, base, executables](const QString& filter) {
        dialog.setFilter(filter == executables ? base | QDir::Executable : base);
    });
    if (dialog.exec() != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return;
    NewChartProgram = files.first();
    AddChartProgram();
}

void TForm3::Button4Click() { DeleteChartProgram(); }

void TForm3::Panel1Click() { openHelpPage(this, QStringLiteral("help/starsoft.html")); }

void TForm3::AddChartProgram() {
    // The list holds kMaxChartPrograms paths; one more is refused rather than written past it.
    if (st->ChartProgramCount >= kMaxChartPrograms) {
        QMessageBox box(QMessageBox::Warning, windowTitle(),
                        tr("星図ソフトは%1個まで登録できます。\n不要なソフトを削除してから登録してください。")
                            .arg(kMaxChartPrograms),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    const auto added = static_cast<std::size_t>(st->ChartProgramCount);
    st->ChartPrograms[added] = NewChartProgram;
    // Stellarium's options are known: a new entry of it starts with them, in plain view.
    const bool stellarium = isStellarium(NewChartProgram);
    st->ChartTemplates[added] = stellarium ? kStellariumTemplate : QString();
    st->ChartZones[added].clear();
    ++st->ChartProgramCount;
    fillComboFromList();
    ui->ComboBox1->setEditText(fileNamePart(NewChartProgram));
    st->ChartProgram = NewChartProgram;
    if (stellarium) ui->Label4->setText(tr("Stellarium 用の起動オプションを入れました"));
}

void TForm3::DeleteChartProgram() {
    const int found = findChosenEntry();
    const QString path = found >= 0 ? st->ChartPrograms[static_cast<std::size_t>(found)] : QString();

    QMessageBox box(QMessageBox::Question, tr("確認"), tr("%1を削除しますか？").arg(fileNamePart(path)),
                    QMessageBox::NoButton, this);
    QPushButton* yes = box.addButton(tr("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(tr("いいえ(&N)"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    if (box.clickedButton() != yes) return;

    const QString target = path.trimmed();
    int j = 0;
    for (int i = 0; i < st->ChartProgramCount; ++i) {
        const QString& entry = st->ChartPrograms[static_cast<std::size_t>(i)];
        if (entry.trimmed() != target) {
            st->ChartTemplates[static_cast<std::size_t>(j)] = st->ChartTemplates[static_cast<std::size_t>(i)];
            st->ChartZones[static_cast<std::size_t>(j)] = st->ChartZones[static_cast<std::size_t>(i)];
            st->ChartPrograms[static_cast<std::size_t>(j++)] = entry;
        }
    }
    st->ChartProgramCount = j;

    fillComboFromList();
    if (st->ChartProgramCount > 0) {
        ui->ComboBox1->setEditText(fileNamePart(st->ChartPrograms[0]));
        st->ChartProgram = st->ChartPrograms[0];
    }
}

void TForm3::dragEnterEvent(QDragEnterEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) {
            event->acceptProposedAction();
            return;
        }
    }
}

void TForm3::dropEvent(QDropEvent* event) {
    // The first dropped file is registered; folders and vanished paths are not programs.
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) return;
    const QString path = urls.first().toLocalFile();
    if (!QFileInfo(path).isFile()) return;
    event->acceptProposedAction();
    runHandler(this, [this, path] {
        NewChartProgram = path;
        AddChartProgram();
    });
}

}  // namespace nocturo
