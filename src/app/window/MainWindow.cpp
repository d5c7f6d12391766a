#include "app/window/MainWindow.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkPainting.h"
#include "app/ink/PressureLineWidget.h"
#include "core/shortcut/ShortcutChoice.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace ovrin::app {

namespace {

QString qText(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

QLabel* label(QWidget* parent, int pixelSize, bool bold = false) {
    auto* text = new QLabel(parent);
    QFont font = text->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    text->setFont(font);
    text->setWordWrap(true);
    return text;
}

}  // namespace

MainWindow::MainWindow(std::shared_ptr<DictationModel> model, QString storageNote, Reactions reactions)
    : model_(std::move(model)), reactions_(std::move(reactions)) {
    setWindowTitle(QStringLiteral("Ovrin"));
    resize(defaultWidth, defaultHeight);
    setMinimumSize(780, 520);

    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 36, 40, 36);
    layout->setSpacing(12);

    auto* title = label(page, 26, true);
    title->setText(QStringLiteral("Dictation"));
    title->setAccessibleName(title->text());
    phase_ = label(page, 15);
    meter_ = new PressureLineWidget(model_->levels(), page);
    meter_->setFixedHeight(36);
    hint_ = label(page, 13);
    result_ = label(page, 13);
    result_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    result_->setAccessibleName(QStringLiteral("Last result"));
    copy_ = new QPushButton(QStringLiteral("Copy last result"), page);
    copy_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(copy_, &QPushButton::clicked, this, [this] { model_->copyResult(); });
    auto* storage = label(page, 12);
    storage->setText(storageNote);
    storage->setVisible(!storageNote.isEmpty());

    layout->addWidget(title);
    layout->addWidget(phase_);
    layout->addWidget(meter_);
    layout->addWidget(hint_);
    layout->addSpacing(12);
    layout->addWidget(result_);
    layout->addWidget(copy_);
    layout->addStretch(1);
    layout->addWidget(storage);
    setCentralWidget(page);

    subscription_ = model_->observe([this](DictationModel::Field) { refresh(); });
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { applyInk(); });
    applyInk();
    refresh();
}

void MainWindow::applyInk() {
    const auto ink = DesktopAppearance::shared().palette();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(ink.paper));
    colours.setColor(QPalette::WindowText, toQColor(ink.text));
    colours.setColor(QPalette::Text, toQColor(ink.text));
    centralWidget()->setPalette(colours);
    centralWidget()->setAutoFillBackground(true);
}

MainWindow::~MainWindow() = default;

void MainWindow::bringForward() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && reactions_.shown) reactions_.shown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    if (reactions_.closed) reactions_.closed();
}

void MainWindow::refresh() {
    phase_->setText(qText(model_->phase()));
    // The stroke moves while the microphone is open and while its last words are worked on.
    meter_->setMode(model_->recording()                 ? MeterMode::listening
                        : model_->busy()                ? MeterMode::finishing
                        : model_->error().has_value()   ? MeterMode::failed
                        : !model_->lastResult().empty() ? MeterMode::done
                                                        : MeterMode::resting);
    const auto key = qText(title(model_->shortcut()));
    hint_->setText(model_->permissionGuidance() ? qText(*model_->permissionGuidance())
                                                : QStringLiteral("Hold %1 in any application, speak, and let go: "
                                                                 "your words are typed where you were.")
                                                      .arg(key));
    const auto& last = model_->lastResult();
    result_->setText(last.empty() ? QString() : qText(last));
    result_->setVisible(!last.empty());
    copy_->setEnabled(!last.empty());
}

}  // namespace ovrin::app
