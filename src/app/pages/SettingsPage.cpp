/*
 * Builds the settings page as one scrolling column of sections, made in the order shortcut,
 * writing, transcription server, permissions and, only when the environment asks for it,
 * development. Controls write straight to the shared DictationModel or its settings store. The
 * model's change notices come back through refresh, which sends each Field to the refresh function
 * for that part of the page. Where a refresh sets a control that reports changes, it blocks that
 * control's signals, so a redraw is never taken for a user's choice. The constructor builds every
 * widget before it runs each refresh once, and the refresh functions rely on that order.
 */
#include "app/pages/SettingsPage.h"
#include "app/pages/PageColumn.h"
#include "app/QtText.h"
#include "app/ink/PlainButton.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkLabel.h"
#include "app/ink/InkPainting.h"
#include "app/ink/InkRow.h"
#include "app/ink/InkSection.h"
#include "app/ink/InkSwitch.h"
#include "app/ink/PermissionState.h"
#include "core/common/PlatformTexts.h"
#include "core/shortcut/ShortcutChoice.h"
#include "core/ui/SettingsChoices.h"
#include "platform/transcription/TranscriptionServerSettings.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace ovrin::app {

namespace {

// Vertical gap between the heading, the sections and the version line.
constexpr int sectionSpacing = 36;
// Width of every line edit made by field(), so the trailing fields line up across rows.
constexpr int fieldWidth = 280;

// A picker that leaves the mouse wheel to the page: scrolling past it must not change the key.
class KeyPicker : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // An ignored wheel event is passed on by Qt to the parent widgets, so it reaches the scroll
    // area and scrolls the page.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// Callers pass the row as parent and then hand the field to that row's addTrailing.
QLineEdit* field(QWidget* parent) {
    auto* made = new QLineEdit(parent);
    made->setFixedWidth(fieldWidth);
    return made;
}

}  // namespace

SettingsPage::SettingsPage(std::shared_ptr<DictationModel> model, Environment environment, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), environment_(std::move(environment)) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Making the widget resizable lets the content follow the viewport's width; the viewport fills
    // no background, so the page's own palette shows through.
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Settings"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    content_ = new QWidget(scroll);
    content_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content_);
    // Caps the column at 640 + 2 × 40 = 720 px, so on a maximised window it stays on the left
    // instead of stretching.
    content_->setMaximumWidth(pageMaximumWidth);
    layout->setContentsMargins(pageSideMargin, 28, pageSideMargin, 36);
    layout->setSpacing(sectionSpacing);
    layout->addWidget(new InkHeading(QStringLiteral("Settings"), InkTextStyle::largeTitleSerif, content_));
    layout->addWidget(shortcutSection());
    layout->addWidget(writingSection());
    layout->addWidget(transcriptionServerSection());
    layout->addWidget(permissionsSection());
    // Without this section, baseURL_ and token_ stay null, and refreshAccount checks for that.
    if (environment_.developmentSection) layout->addWidget(developmentSection());
    auto* version = new InkLabel(qt(settings_choices::versionLine(environment_.version)), InkTextStyle::callout,
                                 InkColour::secondary, content_);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version);
    // The closing stretch takes up spare height, so the sections stay at the top of a tall window.
    layout->addStretch(1);
    scroll->setWidget(content_);

    // Copies the current palette, sets the paper and text colours from the shared desktop
    // appearance, and sets it back; autoFillBackground then paints the page in the paper colour.
    const auto applyInk = [this] {
        const InkPalette ink = DesktopAppearance::shared().palette();
        QPalette colours = palette();
        colours.setColor(QPalette::Window, toQColor(ink.paper));
        colours.setColor(QPalette::WindowText, toQColor(ink.text));
        setPalette(colours);
    };
    setAutoFillBackground(true);
    // Connecting to the appearance's changed signal recolours the page whenever the desktop theme
    // changes, and the call that follows colours it now.
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, applyInk);
    applyInk();

    // What the user changed in the desktop's settings shows when they come back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Only a switch to the active state counts; going inactive or hidden leaves the microphone
        // row as it is.
        if (state == Qt::ApplicationActive) refreshMicrophone();
    });
    // The subscription is stored in a member; every change arrives as a single Field for refresh
    // to route.
    subscription_ = model_->observe([this](DictationModel::Field changed) { refresh(changed); });
    refreshShortcut();
    // Passing cleanupEnabled is a way to reuse refresh to set the switch's first position with its
    // signal blocked.
    refresh(DictationModel::Field::cleanupEnabled);
    refreshAccessibility();
    refreshMicrophone();
    refreshAccount();
    // Same rule as the busy case in refresh: the whole column is disabled while the model is busy.
    content_->setEnabled(!model_->busy());
}

SettingsPage::~SettingsPage() = default;

QWidget* SettingsPage::shortcutSection() {
    auto* section = new InkSection(QStringLiteral("Shortcut"), content_);
    auto* row = new InkRow(QStringLiteral("Dictation key"),
                           QStringLiteral("Hold to talk, double-tap for hands-free, Escape to cancel."), section);
    // KeyPicker keeps the wheel from changing the key; strong focus lets both Tab and a click
    // focus it.
    shortcut_ = new KeyPicker(row);
    shortcut_->setFocusPolicy(Qt::StrongFocus);
    // With content-sized adjustment and a fixed size policy, the picker is as wide as its longest
    // entry and no wider.
    shortcut_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    shortcut_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // refreshShortcut blocks this picker's signals, so only indexes the user picks reach
    // chooseShortcut.
    connect(shortcut_, &QComboBox::currentIndexChanged, this, [this](int index) { chooseShortcut(index); });
    row->addTrailing(shortcut_);
    section->addWidget(row);

    fnGuidance_ =
        new InkLabel(qt(PlatformTexts::fnKeyGuidance), InkTextStyle::callout, InkColour::secondary, section);
    fnGuidance_->setContentsMargins(0, 10, 0, 0);
    section->addWidget(fnGuidance_);
    // Starts empty; refreshShortcut fills it in and shows it only when there is a note for the
    // chosen key.
    layoutNote_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::secondary, section);
    layoutNote_->setContentsMargins(0, 10, 0, 0);
    section->addWidget(layoutNote_);
    return section;
}

QWidget* SettingsPage::writingSection() {
    auto* section = new InkSection(QStringLiteral("Writing"), content_);
    auto* cleanupRow =
        new InkRow(QStringLiteral("Clean up my words"),
                   QStringLiteral("Removes filler and false starts, and adds punctuation and paragraphs."), section);
    cleanup_ = new InkSwitch(cleanupRow);
    connect(cleanup_, &InkSwitch::toggled, this, [this](bool on) {
        // Writes only when the switch differs from the model, so a toggle that already matches
        // sends nothing.
        if (on != model_->cleanupEnabled()) model_->setCleanupEnabled(on);
    });
    cleanupRow->addTrailing(cleanup_);
    section->addWidget(cleanupRow);

    auto* language = new InkRow(QStringLiteral("Language"), qt(PlatformTexts::speechStaysOnThisComputer), section);
    auto* english = new InkLabel(QStringLiteral("English (US)"), InkTextStyle::body, InkColour::secondary, language);
    // The fixed language name stays on one line next to the row's description.
    english->setWordWrap(false);
    language->addTrailing(english);
    section->addWidget(language);
    return section;
}

QWidget* SettingsPage::transcriptionServerSection() {
    auto* section = new InkSection(QStringLiteral("Transcription server"), content_);
    auto* address = new InkRow(QStringLiteral("Server address"),
                               QStringLiteral("An OpenAI-compatible speech-to-text server on this computer, such as "
                                              "whisper.cpp’s, writes the final text. Empty: the built-in "
                                              "recognizer alone."),
                               section);
    transcriptionAddress_ = field(address);
    // The placeholder is only a hint and is never stored; an empty field is what stands for the
    // built-in recognizer.
    transcriptionAddress_->setPlaceholderText(QStringLiteral("http://127.0.0.1:8081"));
    address->addTrailing(transcriptionAddress_);
    section->addWidget(address);

    auto* model = new InkRow(QStringLiteral("Server model"),
                             QStringLiteral("The model asked for. Servers with one model take any name."), section);
    transcriptionModel_ = field(model);
    // Shows the default model name as a hint when the field is empty.
    transcriptionModel_->setPlaceholderText(qt(platform::defaultTranscriptionServerModel));
    model->addTrailing(transcriptionModel_);
    section->addWidget(model);

    transcriptionProblem_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::red, section);
    transcriptionProblem_->setContentsMargins(0, 10, 0, 0);
    // Hidden until storeTranscriptionServer finds a problem with what was typed.
    transcriptionProblem_->setVisible(false);
    section->addWidget(transcriptionProblem_);

    // Fills both fields from the settings store when there is one, with a missing key shown as an
    // empty field; without a store, the fields start empty and nothing typed is saved.
    if (const auto& settings = model_->dependencies().settings) {
        transcriptionAddress_->setText(qt(settings->text(platform::transcriptionServerURLKey).value_or("")));
        transcriptionModel_->setText(qt(settings->text(platform::transcriptionServerModelKey).value_or("")));
    }
    // Finishing either field, by pressing Return or by leaving it, checks and stores both fields
    // together.
    for (QLineEdit* edited : {transcriptionAddress_, transcriptionModel_})
        connect(edited, &QLineEdit::editingFinished, this, [this] { storeTranscriptionServer(); });
    return section;
}

// Both values are stored only when both can be used: a half-valid pair would point dictation at
// the wrong place, and the user still sees what they typed and why it was not taken.
void SettingsPage::storeTranscriptionServer() {
    const auto& settings = model_->dependencies().settings;
    if (!settings) return;
    // Both values are trimmed first, so stray spaces neither fail the check nor get stored.
    const std::string address = transcriptionAddress_->text().trimmed().toStdString();
    const std::string name = transcriptionModel_->text().trimmed().toStdString();
    auto problem = platform::transcriptionServerAddressProblem(address);
    // The model name is checked only when the address passes, so at most one problem shows, and
    // the address's problem comes first.
    if (!problem) problem = platform::transcriptionServerModelProblem(name);
    // With no problem, the label is cleared and hidden; otherwise it shows the reason, and the
    // stored values are left unchanged.
    transcriptionProblem_->setText(problem ? qt(*problem) : QString());
    transcriptionProblem_->setVisible(problem.has_value());
    if (problem) return;
    settings->setText(platform::transcriptionServerURLKey, address);
    settings->setText(platform::transcriptionServerModelKey, name);
}

QWidget* SettingsPage::permissionsSection() {
    auto* section = new InkSection(QStringLiteral("Permissions"), content_);
    auto* accessibility = new InkRow(qt(PlatformTexts::accessibilityPane),
                                     QStringLiteral("Detects your dictation key and types into your apps."), section);
    // Shows whether access is granted, along with the model's status text; refreshAccessibility
    // updates both.
    accessibility_ = new PermissionState(accessibility);
    accessibility->addTrailing(accessibility_);
    // refreshAccessibility hides this button once access is allowed.
    openAccessibility_ = plainButton(QStringLiteral("Open Settings…"), accessibility);
    connect(openAccessibility_, &QPushButton::clicked, this, [this] { model_->requestAccessibility(); });
    accessibility->addTrailing(openAccessibility_);
    section->addWidget(accessibility);
    auto* browsers =
        new InkLabel(qt(PlatformTexts::browserAccessibility), InkTextStyle::callout, InkColour::secondary, section);
    // The extra space below separates the browser note from the microphone row.
    browsers->setContentsMargins(0, 4, 0, 12);
    section->addWidget(browsers);

    auto* microphone = new InkRow(QStringLiteral("Microphone"),
                                  QStringLiteral("Hears you while you dictate, and only then."), section);
    microphone_ = new PermissionState(microphone);
    microphone->addTrailing(microphone_);
    openSoundSettings_ = plainButton(QStringLiteral("Open Settings…"), microphone);
    connect(openSoundSettings_, &QPushButton::clicked, this, [this] {
        // When the environment gives no way to open the sound settings, the click does nothing.
        if (environment_.openSoundSettings) environment_.openSoundSettings();
    });
    microphone->addTrailing(openSoundSettings_);
    section->addWidget(microphone);

    // The whole block of repair steps is shown only while the model has permission guidance to
    // offer.
    guidanceBlock_ = new QWidget(section);
    auto* block = new QVBoxLayout(guidanceBlock_);
    block->setContentsMargins(0, 16, 0, 0);
    block->setSpacing(8);
    guidance_ = new InkLabel(QString(), InkTextStyle::body, InkColour::text, guidanceBlock_);
    block->addWidget(guidance_);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    auto* reveal = plainButton(qt(PlatformTexts::showInFileManager), guidanceBlock_);
    connect(reveal, &QPushButton::clicked, this, [this] { model_->revealApp(); });
    auto* copy = plainButton(QStringLiteral("Copy app location"), guidanceBlock_);
    connect(copy, &QPushButton::clicked, this, [this] { model_->copyAppLocation(); });
    auto* check = plainButton(QStringLiteral("Check again"), guidanceBlock_);
    connect(check, &QPushButton::clicked, this, [this] { model_->refreshShortcuts(); });
    for (QPushButton* action : {reveal, copy, check}) actions->addWidget(action);
    actions->addStretch(1);
    block->addLayout(actions);
    section->addWidget(guidanceBlock_);
    return section;
}

QWidget* SettingsPage::developmentSection() {
    auto* section = new InkSection(QStringLiteral("Development"), content_);
    auto* address =
        new InkRow(QStringLiteral("Account service"),
                   QStringLiteral("Where the vocabulary is kept. Another address is another account."), section);
    baseURL_ = field(address);
    connect(baseURL_, &QLineEdit::editingFinished, this, [this] {
        const std::string url = baseURL_->text().trimmed().toStdString();
        // The address is trimmed and written only when it differs from the model's, so leaving the
        // field unchanged writes nothing.
        if (url != model_->baseURL()) model_->setBaseURL(url);
    });
    address->addTrailing(baseURL_);
    section->addWidget(address);

    auto* session = new InkRow(QStringLiteral("Session token"),
                               QStringLiteral("Sent with every request to the account service."), section);
    token_ = field(session);
    // The token is masked as it is typed.
    token_->setEchoMode(QLineEdit::Password);
    connect(token_, &QLineEdit::editingFinished, this, [this] {
        const std::string token = token_->text().trimmed().toStdString();
        // Like the address, the token is trimmed and written only when it changed.
        if (token != model_->token()) model_->setToken(token);
    });
    session->addTrailing(token_);
    section->addWidget(session);
    return section;
}

// Sends each model change to the part of the page it affects; fields with no case fall to default
// and change nothing here.
void SettingsPage::refresh(DictationModel::Field field) {
    using Field = DictationModel::Field;
    switch (field) {
    case Field::shortcut: refreshShortcut(); break;
    case Field::cleanupEnabled: {
        // Blocking the switch while setting it keeps its toggled handler from writing the same
        // value back to the model.
        const QSignalBlocker quiet(cleanup_);
        cleanup_->setChecked(model_->cleanupEnabled());
        break;
    }
    case Field::accessibilityAllowed:
    case Field::accessibilityStatus:
    case Field::permissionGuidance: refreshAccessibility(); break;
    case Field::busy:
        // Disabling content_ makes every control on the page unusable while a dictation is
        // running.
        content_->setEnabled(!model_->busy());
        // A dictation asks the sound server for the microphone: its answer is news.
        refreshMicrophone();
        break;
    case Field::baseURL:
    case Field::token: refreshAccount(); break;
    // Other fields do not affect this page.
    default: break;
    }
}

// Rebuilds the picker only when the offered keys differ from its items by count or by order,
// compared through the stored enum values. For example, a picker holding two keys that is offered
// three clears and refills, while the same two in the same order are kept. Signals stay blocked
// throughout, so clearing, refilling and reselecting never reach chooseShortcut.
void SettingsPage::refreshShortcut() {
    const ShortcutChoice current = model_->shortcut();
    const auto offered = settings_choices::offeredShortcuts(environment_.fnKeyObservable, current);
    const QSignalBlocker quiet(shortcut_);
    bool same = shortcut_->count() == static_cast<int>(offered.size());
    for (int i = 0; same && i < shortcut_->count(); ++i)
        same = shortcut_->itemData(i).toInt() == static_cast<int>(offered[static_cast<std::size_t>(i)]);
    if (!same) {
        shortcut_->clear();
        for (const ShortcutChoice choice : offered) shortcut_->addItem(qt(title(choice)), static_cast<int>(choice));
    }
    // findData gives −1 when the current key is not among the items, which leaves the picker with
    // no selection.
    shortcut_->setCurrentIndex(shortcut_->findData(static_cast<int>(current)));
    fnGuidance_->setVisible(current == ShortcutChoice::fn);
    // The note depends on whether Right Alt types characters on this layout and on which key is
    // chosen; with no note, the label is emptied and hidden.
    const auto layoutNote = settings_choices::shortcutLayoutNote(environment_.rightAltTypesCharacters, current);
    layoutNote_->setText(layoutNote ? qt(*layoutNote) : QString());
    layoutNote_->setVisible(layoutNote.has_value());
}

void SettingsPage::setRightAltTypesCharacters(bool altGr) {
    // The new layout fact is kept in the environment so later refreshes of the shortcut see it
    // too.
    environment_.rightAltTypesCharacters = altGr;
    refreshShortcut();
}

void SettingsPage::chooseShortcut(int index) {
    // Qt reports −1 when the picker has no current item; that is not a choice.
    if (index < 0) return;
    const auto choice = static_cast<ShortcutChoice>(shortcut_->itemData(index).toInt());
    // Choosing the key that is already set does nothing; otherwise the model is given the choice
    // first and then asked to apply it, in that order.
    if (choice == model_->shortcut()) return;
    model_->setShortcut(choice);
    model_->changeShortcut();
}

void SettingsPage::refreshAccessibility() {
    const bool allowed = model_->accessibilityAllowed();
    accessibility_->setState(allowed, qt(model_->accessibilityStatus()));
    // The button that opens the settings is offered only while access is not allowed.
    openAccessibility_->setVisible(!allowed);
    const auto& guidance = model_->permissionGuidance();
    guidance_->setText(guidance ? qt(*guidance) : QString());
    guidanceBlock_->setVisible(guidance.has_value());
}

void SettingsPage::refreshMicrophone() {
    const auto& granted = model_->dependencies().microphoneAccessGranted;
    // An empty microphoneAccessGranted function counts as not allowed; the answer is asked for
    // again on each refresh and kept in microphoneAllowed_.
    microphoneAllowed_ = granted && granted();
    microphone_->setState(microphoneAllowed_,
                          microphoneAllowed_ ? QStringLiteral("Microphone allowed")
                                             : QStringLiteral("Microphone not allowed"));
    openSoundSettings_->setVisible(!microphoneAllowed_);
}

void SettingsPage::refreshAccount() {
    // baseURL_ and token_ both exist only when the development section was built, so checking one
    // covers both.
    if (!baseURL_) return;
    // A field being typed in keeps what the user typed until they finish.
    if (!baseURL_->hasFocus()) baseURL_->setText(qt(model_->baseURL()));
    if (!token_->hasFocus()) token_->setText(qt(model_->token()));
}

}  // namespace ovrin::app
