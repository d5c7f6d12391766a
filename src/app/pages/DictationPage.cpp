/*
 * Shows the dictation screen: a title, a status line or shortcut hint, notices, a level meter, a
 * transcript sheet with its controls, and footnotes. Every model change reaches `changed`. Busy
 * and transcript changes get extra handling, then `refresh` takes a `page::State` snapshot and
 * lets the `dictation_page` rules choose each widget's text and visibility. The transcript has two
 * views: a read-only live view while busy, coloured by how much of it has settled, and an editable
 * editor otherwise, which writes the user's edits back to the model. When busy ends, the editor's
 * ink dries through `dryingInk` over an animation. `applyInk` re-colours everything whenever the
 * desktop appearance changes.
 */
#include "app/pages/DictationPage.h"

#include "app/QtText.h"
#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkButton.h"
#include "app/ink/InkDrying.h"
#include "app/ink/InkFonts.h"
#include "app/ink/InkIcon.h"
#include "app/ink/InkPainting.h"
#include "app/ink/PlainButton.h"
#include "app/ink/PressureLineWidget.h"
#include "app/ink/ShortcutKeys.h"
#include "app/pages/IconLine.h"
#include "core/text/DictationWords.h"
#include "core/ui/DictationPageRules.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ovrin::app {

namespace page = dictation_page;
using Field = DictationModel::Field;

namespace {

// The rule values are in seconds; Qt timers and animations take whole milliseconds.
constexpr int titleFadeMilliseconds = static_cast<int>(page::titleFadeSeconds * 1000);
constexpr int copiedMilliseconds = static_cast<int>(page::copiedSeconds * 1000);
constexpr int dryingMilliseconds = static_cast<int>(page::dryingSeconds * 1000);
// The sheet's text views never go below 150 px or above 420 px; past the upper bound they scroll.
constexpr int textMinimumHeight = 150;
constexpr int textMaximumHeight = 420;
// With `LineDistanceHeight`, this value is added as extra space between lines rather than setting
// the line height.
constexpr double lineSpacing = 5;

QLabel* makeLabel(std::string_view text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(qt(text), parent);
    label->setFont(font);
    label->setWordWrap(true);
    return label;
}

QPushButton* makePlainButton(std::string_view text, QWidget* parent) { return borderlessButton(qt(text), parent); }

// The leading widgets share the spare width (stretch 1). The trailing widget keeps its natural
// width at the right end. All are reparented into the row.
QWidget* makeRow(QWidget* parent, std::initializer_list<QWidget*> leading, QWidget* trailing) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (auto* widget : leading) {
        widget->setParent(row);
        layout->addWidget(widget, 1);
    }
    trailing->setParent(row);
    layout->addWidget(trailing);
    return row;
}

// Sets the three roles that labels, buttons and text edits paint text with, so one helper works
// for all of them.
void setTextColour(QWidget* widget, const QColor& colour) {
    QPalette colours = widget->palette();
    colours.setColor(QPalette::WindowText, colour);
    colours.setColor(QPalette::ButtonText, colour);
    colours.setColor(QPalette::Text, colour);
    widget->setPalette(colours);
}

// The line spacing and padding of the sheet's text, for the whole document.
void spaceLines(QTextEdit* text) {
    // Selects the whole document so every block gets the spacing. Callers apply it again after
    // each rewrite of the text, whose new blocks don't carry it.
    QTextCursor cursor(text->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat block;
    block.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(block);
}

// Transparent, so the sheet's painted fill shows through. The fixed vertical policy leaves the
// height to `fitHeight`, and Tab moves focus instead of inserting a tab.
QTextEdit* makeSheetText(QWidget* parent) {
    auto* text = new QTextEdit(parent);
    text->setFont(serifFont(ink_fonts::title3));
    text->setAcceptRichText(false);
    text->setFrameShape(QFrame::NoFrame);
    text->viewport()->setAutoFillBackground(false);
    text->setAutoFillBackground(false);
    text->setTabChangesFocus(true);
    text->document()->setDocumentMargin(8);
    text->setMinimumHeight(textMinimumHeight);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return text;
}

// As tall as its text, between the sheet's least and greatest heights; beyond that it scrolls.
void fitHeight(QTextEdit* text) {
    // Example: a document 200.4 px tall gives ceil 201, plus twice the frame width (0 with
    // `NoFrame`), so 201, which is within range. A 600 px document clamps to 420 and scrolls.
    const int wanted = static_cast<int>(std::ceil(text->document()->size().height())) + 2 * text->frameWidth();
    text->setFixedHeight(std::clamp(wanted, textMinimumHeight, textMaximumHeight));
}

}  // namespace

// The rounded sheet the transcript and its controls sit on.
class TranscriptSheet : public QWidget {
public:
    explicit TranscriptSheet(QWidget* parent) : QWidget(parent) {}
    void setInk(const InkPalette& ink) {
        ink_ = ink;
        update();
    }

protected:
    // Fills a rounded shape with the text colour at 3.5% alpha and outlines it with the rule
    // colour.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // The half-pixel inset puts the 1 px outline on pixel centres, so it is sharp and not
        // clipped at the widget's edges.
        const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(bounds, 12, 12);
        painter.fillPath(shape, toQColor(ink_.text.withAlpha(0.035)));
        painter.setPen(QPen(toQColor(ink_.rule), 1));
        painter.drawPath(shape);
    }

private:
    InkPalette ink_ = ink::light;
};

// `build` must run first, since every later step uses its widgets.
DictationPage::DictationPage(std::shared_ptr<DictationModel> model, Actions actions, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), actions_(std::move(actions)) {
    build();
    // Seeded from the model so the first change compares against the current state, not against an
    // empty transcript or a false busy flag.
    previousTranscript_ = model_->transcript();
    wasBusy_ = model_->busy();

    // Single-shot: after `copiedMilliseconds` the copy button goes back from "copied" to "copy".
    copiedReset_.setSingleShot(true);
    copiedReset_.setTimerType(Qt::PreciseTimer);
    copiedReset_.setInterval(copiedMilliseconds);
    connect(&copiedReset_, &QTimer::timeout, this, [this] { setCopied(false); });
    // Animates dryness towards 1 with an out-cubic ease; each value goes through `setDryness` to
    // recolour the editor.
    drying_.setDuration(dryingMilliseconds);
    drying_.setEasingCurve(QEasingCurve::OutCubic);
    connect(&drying_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setDryness(value.toDouble()); });

    subscription_ = model_->observe([this](Field field) { changed(field); });
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { applyInk(); });
    // The text wraps anew at every width and grows with every line, and the sheet follows.
    for (auto* text : {live_, editor_}) {
        connect(text->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this, text] {
                    // Runs on every layout size change, so the height follows both new text and
                    // rewrapping at a new width.
                    fitHeight(text);
                    // The newest words stay in view as the live text grows.
                    if (text == live_) live_->verticalScrollBar()->setValue(live_->verticalScrollBar()->maximum());
                });
    }
    applyInk();
    // The editor always holds the model's transcript, even while busy, so it is already filled
    // when busy ends.
    showEditorText();
    if (model_->busy()) showLiveTranscript();
    refresh();
}

DictationPage::~DictationPage() = default;

void DictationPage::build() {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    title_ = makeLabel({}, serifFont(ink_fonts::largeTitle, QFont::DemiBold), this);
    // An opacity effect on the title lets `setTitle` fade in each new title from 0 to 1.
    titleOpacity_ = new QGraphicsOpacityEffect(title_);
    titleOpacity_->setOpacity(1);
    title_->setGraphicsEffect(titleOpacity_);
    titleFade_ = new QPropertyAnimation(titleOpacity_, "opacity", this);
    titleFade_->setDuration(titleFadeMilliseconds);
    titleFade_->setEasingCurve(QEasingCurve::OutCubic);
    titleFade_->setStartValue(0.0);
    titleFade_->setEndValue(1.0);
    column->addWidget(title_);

    // Status line: a sentence while busy, otherwise how to dictate with the shortcut's keycaps.
    const QFont body = inkFont(ink_fonts::body);
    auto* status = new QWidget(this);
    status->setMinimumHeight(22);
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(0, 8, 0, 0);
    statusLayout->setSpacing(0);
    statusText_ = makeLabel({}, body, status);
    shortcutHint_ = new QWidget(status);
    auto* hint = new QHBoxLayout(shortcutHint_);
    hint->setContentsMargins(0, 0, 0, 0);
    hint->setSpacing(6);
    auto* before = makeLabel(page::holdBeforeKeys, body, shortcutHint_);
    before->setWordWrap(false);
    keys_ = new ShortcutKeys(shortcutHint_);
    auto* after = makeLabel(page::holdAfterKeys, body, shortcutHint_);
    hint->addWidget(before);
    hint->addWidget(keys_);
    // The after-keys label takes the spare width, so the text before it and the keycaps keep their
    // natural sizes.
    hint->addWidget(after, 1);
    statusLayout->addWidget(statusText_, 1);
    statusLayout->addWidget(shortcutHint_, 1);
    // Labels in `secondaryLabels_` get the secondary colour in `applyInk`; `inkLabels_` and
    // `plainButtons_` get the main text colour.
    secondaryLabels_.insert(secondaryLabels_.end(), {statusText_, before, after});
    column->addWidget(status);

    // Notices.
    notices_ = new QWidget(this);
    auto* noticeColumn = new QVBoxLayout(notices_);
    noticeColumn->setContentsMargins(0, 16, 0, 0);
    noticeColumn->setSpacing(8);
    // Created without a parent; `makeRow` reparents them into the row.
    auto* invitation = makeLabel(page::signInInvitation, body, nullptr);
    auto* signIn = makePlainButton(page::signIn, nullptr);
    connect(signIn, &QPushButton::clicked, this, [this] {
        if (actions_.openAccount) actions_.openAccount();
    });
    signInRow_ = makeRow(notices_, {invitation}, signIn);
    inkLabels_.push_back(invitation);

    testingBox_ = new QWidget(notices_);
    auto* testingColumn = new QVBoxLayout(testingBox_);
    testingColumn->setContentsMargins(0, 0, 0, 0);
    testingColumn->setSpacing(4);
    auto* testingOn = new IconLine(QStringLiteral("input-keyboard-symbolic"), qt(page::shortcutTestingOn));
    testingOn->setTextFont(body);
    auto* finishTesting = makePlainButton(page::finishTesting, nullptr);
    connect(finishTesting, &QPushButton::clicked, this, [this] {
        model_->setShortcutTesting(false);
        model_->changeShortcutTestMode();
    });
    testingColumn->addWidget(makeRow(testingBox_, {testingOn}, finishTesting));
    auto* callout = makeLabel(page::shortcutTestingCallout, inkFont(ink_fonts::callout), testingBox_);
    testingColumn->addWidget(callout);
    secondaryLabels_.push_back(callout);
    inkLines_.push_back(testingOn);

    auto* permission = new IconLine(QStringLiteral("security-medium-symbolic"), qt(page::permissionNeeded));
    permission->setTextFont(body);
    auto* setUp = makePlainButton(page::setUp, nullptr);
    connect(setUp, &QPushButton::clicked, this, [this] {
        if (actions_.openSetup) actions_.openSetup();
    });
    permissionsRow_ = makeRow(notices_, {permission}, setUp);
    inkLines_.push_back(permission);

    fixture_ = new IconLine(QStringLiteral("applications-science-symbolic"), qt(page::fixtureLine), notices_);
    fixture_->setTextFont(inkFont(ink_fonts::callout));
    // The cast gives the initializer list one element type, since `fixture_` is an `IconLine*` and
    // the others are `QWidget*`.
    for (auto* notice : {signInRow_, testingBox_, permissionsRow_, static_cast<QWidget*>(fixture_)})
        noticeColumn->addWidget(notice);
    plainButtons_.insert(plainButtons_.end(), {signIn, finishTesting, setUp});
    column->addWidget(notices_);

    // Meter.
    column->addSpacing(4);
    // The meter draws from the model's level history; its mode and ink are set later by `refresh`
    // and `applyInk`.
    meter_ = new PressureLineWidget(model_->levels(), this);
    meter_->setFixedHeight(56);
    column->addWidget(meter_);

    // Transcript sheet.
    sheet_ = new TranscriptSheet(this);
    auto* sheetColumn = new QVBoxLayout(sheet_);
    sheetColumn->setContentsMargins(0, 0, 0, 0);
    sheetColumn->setSpacing(0);
    auto* textArea = new QVBoxLayout;
    textArea->setContentsMargins(16, 8, 16, 0);
    live_ = makeSheetText(sheet_);
    live_->setReadOnly(true);
    live_->setAccessibleName(qt(page::liveTranscriptName));
    live_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    editor_ = makeSheetText(sheet_);
    editor_->setAccessibleName(qt(page::editorName));
    connect(editor_, &QTextEdit::textChanged, this, [this] { editorEdited(); });
    placeholder_ = makeLabel(page::placeholder, serifFont(ink_fonts::title3, QFont::Normal, true), sheet_);
    placeholder_->setContentsMargins(0, 8, 0, 0);
    placeholder_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    placeholder_->setMinimumHeight(textMinimumHeight);
    secondaryLabels_.push_back(placeholder_);
    textArea->addWidget(live_);
    textArea->addWidget(editor_);
    textArea->addWidget(placeholder_);
    sheetColumn->addLayout(textArea);

    auto* controls = new QHBoxLayout;
    controls->setContentsMargins(12, 12, 12, 12);
    controls->setSpacing(12);
    primary_ = new InkButton(qt(page::recordHere), InkButton::Size::regular, sheet_);
    primary_->setToolTip(qt(page::recordHereTip));
    // One button both starts and stops: a recording stops it, and anything else starts one.
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (model_->recording()) model_->stop();
        else model_->start(false);
    });
    cancel_ = makePlainButton(page::cancel, sheet_);
    cancel_->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(cancel_, &QPushButton::clicked, this, [this] { model_->cancel(); });
    wordCount_ = makeLabel({}, inkFont(ink_fonts::callout), sheet_);
    wordCount_->setWordWrap(false);
    copy_ = makePlainButton(page::copy, sheet_);
    connect(copy_, &QPushButton::clicked, this, [this] { copyTranscript(); });
    controls->addWidget(primary_);
    controls->addWidget(cancel_);
    controls->addStretch(1);
    controls->addWidget(wordCount_);
    controls->addWidget(copy_);
    sheetColumn->addLayout(controls);
    secondaryLabels_.push_back(wordCount_);
    plainButtons_.insert(plainButtons_.end(), {cancel_, copy_});
    column->addWidget(sheet_);

    // Footnotes.
    const QFont calloutFont = inkFont(ink_fonts::callout);
    footnotes_ = new QWidget(this);
    auto* notes = new QVBoxLayout(footnotes_);
    notes->setContentsMargins(0, 12, 0, 0);
    notes->setSpacing(6);
    pasteSent_ = new IconLine(QStringLiteral("go-up-symbolic"), qt(page::pasteSentLine), footnotes_);
    insertion_ = new IconLine(QStringLiteral("edit-paste-symbolic"), {}, footnotes_);
    cleanupStatus_ = makeLabel({}, calloutFont, footnotes_);
    vocabularyNotice_ = makeLabel({}, calloutFont, footnotes_);
    cleanupNotice_ = makeLabel({}, calloutFont, footnotes_);
    copyOriginal_ = makePlainButton(page::copyOriginalWording, footnotes_);
    copyOriginal_->setFont(calloutFont);
    connect(copyOriginal_, &QPushButton::clicked, this,
            [this] { model_->dependencies().pasteboard->replaceWithText(model_->rawTranscript()); });
    error_ = new IconLine(QStringLiteral("dialog-error-symbolic"), {}, footnotes_);
    for (auto* line : {pasteSent_, insertion_, error_}) line->setTextFont(calloutFont);
    // Only the copy-original button is left-aligned, so it keeps its width instead of stretching
    // across the column.
    for (QWidget* note : std::initializer_list<QWidget*>{pasteSent_, insertion_, cleanupStatus_, vocabularyNotice_,
                                                         cleanupNotice_, copyOriginal_, error_})
        notes->addWidget(note, 0, note == copyOriginal_ ? Qt::AlignLeft : Qt::Alignment());
    secondaryLabels_.insert(secondaryLabels_.end(), {cleanupStatus_, vocabularyNotice_, cleanupNotice_});
    plainButtons_.push_back(copyOriginal_);
    column->addWidget(footnotes_);

    column->addSpacing(20);
    column->addStretch(1);
}

// Takes one snapshot of everything the `dictation_page` rules read, so title, status, notices,
// meter mode, transcript view, controls and footnotes are all chosen from the same state.
static page::State pageState(const DictationModel& model) {
    return {
        .phase = model.phase(),
        .busy = model.busy(),
        .recording = model.recording(),
        .failed = model.error().has_value(),
        .signedOut = model.usesClerk() && model.accountID().empty(),
        .shortcutTesting = model.shortcutTesting(),
        .permissionsNeeded = model.permissionsNeeded(),
        .fixture = model.fixture(),
        .hasTranscript = !model.transcript().empty(),
        .hasRawTranscript = !model.rawTranscript().empty(),
        .hasInsertionMessage = model.insertionMessage().has_value(),
        .pressedWhileLocked = model.pressedWhileLocked(),
    };
}

// Busy and transcript changes get their extra handling first, so `refresh` sees the updated
// dryness, settled count and editor text. Every field ends in a full refresh.
void DictationPage::changed(Field field) {
    if (field == Field::busy) busyChanged();
    if (field == Field::transcript) transcriptChanged();
    refresh();
}

void DictationPage::busyChanged() {
    const bool busy = model_->busy();
    // A repeated notice with the same busy value does nothing, so an animation in progress isn't
    // restarted.
    if (busy == wasBusy_) return;
    wasBusy_ = busy;
    // Going busy stops any drying, forgets the settled count and sets dryness to 0, so the
    // editor's ink starts wet for the next result.
    if (busy) {
        drying_.stop();
        settled_ = 0;
        setDryness(0);
        return;
    }
    // Going idle first loads the final transcript into the editor, then dries it: at once when
    // motion is reduced, otherwise animated.
    showEditorText();
    if (DesktopAppearance::shared().reduceMotion()) {
        setDryness(1);
        return;
    }
    drying_.stop();
    // Starting from the current `dryness_` rather than 0 lets an interrupted drying continue
    // smoothly.
    drying_.setStartValue(dryness_);
    drying_.setEndValue(1.0);
    drying_.start();
}

void DictationPage::transcriptChanged() {
    const std::string& transcript = model_->transcript();
    // The copied mark refers to the old text, so any transcript change clears it.
    setCopied(false);
    if (model_->busy()) {
        // While busy, `settledCharacters` compares the previous and new transcript to get how many
        // leading characters are settled. The live view is then redrawn in two inks.
        settled_ = page::settledCharacters(previousTranscript_, transcript);
        previousTranscript_ = transcript;
        showLiveTranscript();
        return;
    }
    previousTranscript_ = transcript;
    showEditorText();
}

void DictationPage::showLiveTranscript() {
    const std::string& transcript = model_->transcript();
    // `page::leadingBytes` gives the byte length of the first `settled_` characters. That length
    // splits the transcript into text ink and fresh ink.
    const auto inkBytes = page::leadingBytes(transcript, settled_);
    live_->clear();
    QTextCursor cursor(live_->document());
    QTextCharFormat settled;
    settled.setForeground(toQColor(ink_.text));
    QTextCharFormat fresh;
    fresh.setForeground(toQColor(ink_.fresh));
    cursor.insertText(qt(std::string_view(transcript).substr(0, inkBytes)), settled);
    cursor.insertText(qt(std::string_view(transcript).substr(inkBytes)), fresh);
    spaceLines(live_);
}

void DictationPage::showEditorText() {
    const QString text = qt(model_->transcript());
    // Skipped when unchanged, because `setPlainText` clears the editor's undo history and moves
    // the caret.
    if (editor_->toPlainText() == text) return;
    // `setPlainText` emits `textChanged`. The flag makes `editorEdited` ignore that, so model text
    // is not written straight back to the model.
    showingModelText_ = true;
    editor_->setPlainText(text);
    spaceLines(editor_);
    showingModelText_ = false;
}

void DictationPage::editorEdited() {
    // While busy, the model owns the transcript, and edits are not passed on.
    if (showingModelText_ || model_->busy()) return;
    model_->setTranscript(editor_->toPlainText().toStdString());
}

void DictationPage::copyTranscript() {
    setCopied(false);
    model_->dependencies().pasteboard->replaceWithText(model_->transcript());
    setCopied(true);
}

void DictationPage::setCopied(bool copied) {
    // `start` restarts a running timer, so each copy gets the full `copiedMilliseconds` before the
    // label reverts.
    if (copied) copiedReset_.start();
    else copiedReset_.stop();
    // The timer is handled first; `refresh` runs only when the flag really changes.
    if (copied == copied_) return;
    copied_ = copied;
    refresh();
}

// Keeps the value so `applyInk` can re-derive the same colour under a new palette. The editor's
// text colour comes from `dryingInk` with the current palette.
void DictationPage::setDryness(double dryness) {
    dryness_ = dryness;
    QPalette colours = editor_->palette();
    colours.setColor(QPalette::Text, dryingInk(ink_, dryness_));
    editor_->setPalette(colours);
}

void DictationPage::setTitle(const QString& title) {
    if (title_->text() == title) return;
    title_->setText(title);
    title_->setAccessibleName(title);
    // The new text shows at once. The fade from 0 to 1 plays only when the page is visible and
    // motion isn't reduced.
    if (!DesktopAppearance::shared().reduceMotion() && isVisible()) titleFade_->start();
}

QString DictationPage::title() const { return title_->text(); }

void DictationPage::refresh() {
    const auto state = pageState(*model_);
    setTitle(qt(page::title(state)));

    const auto status = page::statusLine(state);
    statusText_->setText(qt(status.text));
    statusText_->setVisible(!status.showsShortcut);
    shortcutHint_->setVisible(status.showsShortcut);
    // Keycaps and their pressed state are updated on every refresh, even while the hint is hidden,
    // so they are current when it shows.
    keys_->setChoice(model_->shortcut());
    keys_->setPressed(model_->shortcutPressed());
    const QString keysName = keys_->accessibleName();
    // The hint is three widgets, so its accessible name is built from the before-text, the keys'
    // own name and the after-text.
    shortcutHint_->setAccessibleName(qt(page::holdBeforeKeys) + ' ' + keysName + ' ' + qt(page::holdAfterKeys));

    const auto notices = page::notices(state);
    signInRow_->setVisible(notices.signIn);
    testingBox_->setVisible(notices.shortcutTesting);
    permissionsRow_->setVisible(notices.permissions);
    fixture_->setVisible(notices.fixture);
    // The notices container hides when no notice shows, so its 16 px top margin leaves no empty
    // gap.
    notices_->setVisible(notices.signIn || notices.shortcutTesting || notices.permissions || notices.fixture);

    meter_->setMode(page::lineMode(state));

    const auto view = page::transcriptView(state);
    live_->setVisible(view == page::TranscriptView::live);
    editor_->setVisible(view == page::TranscriptView::editor);
    placeholder_->setVisible(view == page::TranscriptView::placeholder);

    const auto controls = page::controls(state);
    primary_->setText(qt(controls.primaryTitle));
    primary_->setEnabled(controls.primaryEnabled);
    // The title can change length, so the layout is asked to re-measure the button.
    primary_->updateGeometry();
    cancel_->setVisible(controls.showsCancel);
    wordCount_->setVisible(controls.showsWordCount);
    if (controls.showsWordCount) {
        const auto words = static_cast<qlonglong>(DictationWords::count(model_->transcript()));
        // Formatted for the current locale, e.g. 1234 words becomes "1,234" in an English locale,
        // followed by the suffix.
        wordCount_->setText(QLocale().toString(words) + qt(page::wordsSuffix));
    }
    copy_->setVisible(controls.showsCopy);
    copy_->setText(qt(copied_ ? page::copied : page::copy));
    copy_->setIcon(inkIcon(copied_ ? QStringLiteral("object-select-symbolic") : QStringLiteral("edit-copy-symbolic"),
                           toQColor(ink_.text), 14));

    const auto notes = page::footnotes(state);
    pasteSent_->setVisible(notes.pasteSent);
    const auto& insertion = model_->insertionMessage();
    insertion_->setVisible(insertion.has_value());
    insertion_->setText(insertion ? qt(*insertion) : QString());
    const auto showOptional = [](QLabel* label, const std::optional<std::string>& text) {
        label->setVisible(text.has_value());
        label->setText(text ? qt(*text) : QString());
    };
    showOptional(cleanupStatus_, model_->cleanupStatus());
    showOptional(vocabularyNotice_, model_->vocabularyNotice());
    showOptional(cleanupNotice_, model_->cleanupNotice());
    copyOriginal_->setVisible(notes.copyOriginal);
    const auto& error = model_->error();
    error_->setVisible(error.has_value());
    error_->setText(error ? qt(*error) : QString());
    // Like the notices, the container hides when every footnote is hidden, so its top margin
    // leaves no gap.
    footnotes_->setVisible(notes.pasteSent || insertion || model_->cleanupStatus() || model_->vocabularyNotice() ||
                           model_->cleanupNotice() || notes.copyOriginal || error);
}

void DictationPage::applyInk() {
    // Stored in `ink_`, because `showLiveTranscript`, `setDryness` and `refresh` read the palette
    // from here.
    ink_ = DesktopAppearance::shared().palette();
    const QColor text = toQColor(ink_.text);
    const QColor secondary = toQColor(ink_.secondary);
    setTextColour(title_, text);
    for (auto* label : inkLabels_) setTextColour(label, text);
    for (auto* label : secondaryLabels_) setTextColour(label, secondary);
    for (auto* button : plainButtons_) setTextColour(button, text);
    for (auto* line : inkLines_) line->setColour(text);
    fixture_->setColour(secondary);
    pasteSent_->setColour(secondary);
    insertion_->setColour(text);
    error_->setColour(toQColor(ink_.red));
    keys_->setInk(ink_);
    primary_->setInk(ink_);
    sheet_->setInk(ink_);
    meter_->setInk(ink_);
    meter_->setReduceMotion(DesktopAppearance::shared().reduceMotion());
    setTextColour(live_, text);
    // Re-derives the editor colour at the current dryness under the new palette.
    setDryness(dryness_);
    // Live text colours are fixed into character formats when it is inserted, so the live view
    // must be rebuilt to pick up the new palette.
    if (model_->busy()) showLiveTranscript();
    refresh();
}

}  // namespace ovrin::app
