/*
 * Builds the vocabulary page as one scrolling column, made of a row for importing legacy terms,
 * the add row, the list box with its search row, and a status line. It runs over a
 * VocabularyPageModel that it creates. User actions go straight into the model, and every model
 * change calls redraw, which copies the model's state onto the widgets and rebuilds the term rows
 * only when what they show has changed. Text fields are set with their signals blocked and only
 * when their text differs, so a redraw sends nothing back to the model. Focus runs both ways: an
 * event filter reports focus to the model, and applyFocus and rebuildContent put focus back where
 * the model asks.
 */
#include "app/pages/VocabularyPage.h"
#include "app/pages/PageColumn.h"
#include "app/QtText.h"
#include "app/ink/PlainButton.h"

#include "app/ink/DesktopAppearance.h"
#include "app/ink/InkButton.h"
#include "app/ink/InkFonts.h"
#include "app/ink/InkIcon.h"
#include "app/ink/InkLabel.h"
#include "app/ink/InkPainting.h"
#include "app/ink/SpinnerWidget.h"
#include "core/common/PlatformTexts.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

namespace ovrin::app {

namespace {

using Model = VocabularyPageModel;

// Vertical gap between the page's blocks.
constexpr int pageSpacing = 22;
// Size of the icons on tool buttons, in the search row and on the status and failure lines.
constexpr int toolIconPixels = 16;

QToolButton* iconButton(const QString& name, const QString& label, QWidget* parent) {
    auto* made = new QToolButton(parent);
    // The object name is the icon's name, which lets applyInk render each tool button's icon
    // again, by that name, when the theme changes.
    made->setObjectName(name);
    made->setAutoRaise(true);
    made->setFocusPolicy(Qt::StrongFocus);
    made->setToolTip(label);
    made->setAccessibleName(label);
    made->setIcon(inkIcon(name, toQColor(DesktopAppearance::shared().palette().secondary), toolIconPixels));
    // The theme may lack the symbol; the label still says what the button does.
    if (made->icon().isNull()) made->setText(label);
    return made;
}

// Returns early when the text already matches, so the caret and any selection in the field are not
// reset. Blocking the field's signals during setText means no handler sees a change made by the
// program.
void setTextQuietly(QLineEdit* field, const std::string& text) {
    const auto wanted = qt(text);
    if (field->text() == wanted) return;
    const QSignalBlocker quiet(field);
    field->setText(wanted);
}

// Every row gets 4 px above and below and 8 px between its items.
QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(8);
    return layout;
}

}  // namespace

VocabularyPage::VocabularyPage(async::Executor& executor, VocabularyPageModel::Inputs inputs, QWidget* parent)
    : QWidget(parent), model_(VocabularyPageModel::create(executor, std::move(inputs))) {
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAccessibleName(QStringLiteral("Vocabulary"));
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    content_ = new QWidget(scroll);
    content_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content_);
    content_->setMaximumWidth(pageMaximumWidth);
    layout->setContentsMargins(pageSideMargin, 28, pageSideMargin, 36);
    layout->setSpacing(pageSpacing);
    layout->addWidget(new InkHeading(QStringLiteral("Vocabulary"), InkTextStyle::largeTitleSerif, content_));
    layout->addWidget(new InkLabel(QStringLiteral("Names and terms Ovrin should always write your way."),
                                   InkTextStyle::body, InkColour::secondary, content_));
    // The blocks are added top to bottom in this order: legacy import, add row, list, status.
    layout->addWidget(legacySection());
    layout->addWidget(addSection());
    layout->addWidget(listBox());
    layout->addWidget(statusLine());
    auto* footer =
        new InkLabel(qt(PlatformTexts::vocabularyFooter), InkTextStyle::callout, InkColour::secondary, content_);
    footer->setWordWrap(true);
    layout->addWidget(footer);
    layout->addStretch(1);
    scroll->setWidget(content_);

    setAutoFillBackground(true);
    // A theme change recolours the page and remakes the rows through applyInk.
    connect(&DesktopAppearance::shared(), &DesktopAppearance::changed, this, [this] { applyInk(); });
    applyInk();

    // A list changed on another device shows when the user comes back to the application.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // A page the user is not looking at is not refreshed when the application comes back to
        // the foreground.
        if (state == Qt::ApplicationActive && active_) model_->refresh();
    });
    // Every model change leads to a full redraw; the run that follows fills the page before the
    // first notice arrives.
    subscription_ = model_->observe([this](const VocabularyPageModel&) { redraw(); });
    redraw();
}

VocabularyPage::~VocabularyPage() = default;

// Only a change of state does anything, and becoming active is the one change that triggers a
// refresh.
void VocabularyPage::setActive(bool active) {
    if (active == active_) return;
    active_ = active;
    if (active_) model_->refresh();
}

QWidget* VocabularyPage::legacySection() {
    // Hidden by redraw unless the model holds legacy terms.
    legacy_ = new QWidget(content_);
    auto* layout = rowLayout(legacy_);
    legacyNotice_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::text, legacy_);
    legacyNotice_->setWordWrap(true);
    import_ = plainButton(QStringLiteral("Import into this account"), legacy_);
    connect(import_, &QPushButton::clicked, this, [this] { model_->importLegacyTerms(); });
    layout->addWidget(legacyNotice_, 1);
    layout->addWidget(import_);
    return legacy_;
}

QWidget* VocabularyPage::addSection() {
    auto* section = new QWidget(content_);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    addRow_ = new QWidget(section);
    auto* row = rowLayout(addRow_);
    addField_ = new QLineEdit(addRow_);
    addField_->setPlaceholderText(QStringLiteral("Add a name, company, or term"));
    addField_->setAccessibleName(QStringLiteral("New vocabulary term"));
    // The filter reports when this field gains or loses focus, so the model can ask for focus to
    // return here after an add.
    addField_->installEventFilter(this);
    // textEdited fires only for the user's typing, not for setTextQuietly, so the draft in the
    // model follows the user alone.
    connect(addField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setDraft(utf8(text)); });
    // Pressing Return in the field and clicking Add both call the same add.
    connect(addField_, &QLineEdit::returnPressed, this, [this] { model_->add(); });
    addButton_ = plainButton(QStringLiteral("Add"), addRow_);
    connect(addButton_, &QPushButton::clicked, this, [this] { model_->add(); });
    row->addWidget(addField_, 1);
    row->addWidget(addButton_);
    layout->addWidget(addRow_);

    fullNotice_ = new InkLabel(QStringLiteral("All 50 spaces are in use. Remove a term to add another."),
                               InkTextStyle::callout, InkColour::secondary, section);
    // Shown by redraw only while the model reports the list as full.
    layout->addWidget(fullNotice_);
    return section;
}

QWidget* VocabularyPage::listBox() {
    auto* box = new QFrame(content_);
    box->setObjectName(QStringLiteral("vocabularyList"));
    box->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);

    auto* title = new QWidget(box);
    auto* titleRow = rowLayout(title);
    titleRow->addWidget(new InkHeading(QStringLiteral("Your vocabulary"), InkTextStyle::headline, title));
    counter_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::secondary, title);
    titleRow->addWidget(counter_);
    titleRow->addStretch(1);
    // Visible only while the model is working.
    spinner_ = new SpinnerWidget(title);
    spinner_->setAccessibleName(QStringLiteral("Updating vocabulary"));
    titleRow->addWidget(spinner_);
    refresh_ = iconButton(QStringLiteral("view-refresh-symbolic"), QStringLiteral("Refresh vocabulary"), title);
    connect(refresh_, &QToolButton::clicked, this, [this] { model_->refresh(); });
    titleRow->addWidget(refresh_);
    layout->addWidget(title);

    layout->addWidget(searchRow());

    // The container whose layout rebuildContent empties and refills.
    rows_ = new QWidget(box);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    layout->addWidget(rows_);
    return box;
}

QWidget* VocabularyPage::searchRow() {
    search_ = new QWidget(content_);
    auto* row = rowLayout(search_);
    // Gets its pixmap from applyInk, so it follows the theme.
    searchIcon_ = new QLabel(search_);
    row->addWidget(searchIcon_);
    searchField_ = new QLineEdit(search_);
    searchField_->setPlaceholderText(QStringLiteral("Find a term"));
    searchField_->setAccessibleName(QStringLiteral("Find a vocabulary term"));
    connect(searchField_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setQuery(utf8(text)); });
    row->addWidget(searchField_, 1);
    clearSearch_ = iconButton(QStringLiteral("edit-clear-symbolic"), QStringLiteral("Clear search"), search_);
    // Only the model's query is cleared; the next redraw empties the field itself through
    // setTextQuietly.
    connect(clearSearch_, &QToolButton::clicked, this, [this] { model_->setQuery({}); });
    row->addWidget(clearSearch_);
    return search_;
}

QWidget* VocabularyPage::statusLine() {
    status_ = new QWidget(content_);
    auto* row = rowLayout(status_);
    statusIcon_ = new QLabel(status_);
    statusIcon_->setAlignment(Qt::AlignTop);
    statusText_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::secondary, status_);
    statusText_->setWordWrap(true);
    statusText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(statusIcon_);
    row->addWidget(statusText_, 1);
    return status_;
}

QWidget* VocabularyPage::failureLine(const QString& text, QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("rowFailure"));
    auto* row = rowLayout(line);
    auto* icon = new QLabel(line);
    // The red is taken from the palette at build time; applyInk resets shownRows_, so these lines
    // are rebuilt in the new colours.
    icon->setPixmap(inkIcon(QStringLiteral("dialog-error-symbolic"),
                            toQColor(DesktopAppearance::shared().palette().red), toolIconPixels)
                        .pixmap(toolIconPixels));
    auto* label = new InkLabel(text, InkTextStyle::callout, InkColour::red, line);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(label, 1);
    return line;
}

void VocabularyPage::redraw() {
    // A redraw asked for while one is already running returns at once instead of nesting; this can
    // happen, for example, if a focus change made inside the redraw reaches the model and the
    // model sends a notice.
    if (redrawing_) return;
    redrawing_ = true;
    const auto& model = *model_;

    legacy_->setVisible(!model.legacyTerms().empty());
    legacyNotice_->setText(qt(model.legacyNotice()));
    import_->setEnabled(model.importEnabled());

    setTextQuietly(addField_, model.draft());
    addRow_->setEnabled(model.addRowEnabled());
    addButton_->setEnabled(model.addButtonEnabled());
    fullNotice_->setVisible(model.full());

    counter_->setText(qt(model.counterText()));
    spinner_->setVisible(model.working());
    refresh_->setEnabled(model.refreshEnabled());

    search_->setVisible(model.searchShown());
    // While a term is being edited, the search row stays visible but cannot be used.
    search_->setEnabled(!model.editing());
    setTextQuietly(searchField_, model.query());
    clearSearch_->setVisible(!model.query().empty());

    // Rebuilding comes before the edit-field checks, because it may create the edit row or throw
    // it away.
    rebuildContent();
    // The edit row's text, counter and Save button are updated here on every redraw, because they
    // change without the rows' key changing.
    if (editField_) {
        setTextQuietly(editField_, model.editedText());
        editCounter_->setText(qt(model.editCounterText()));
        editCounter_->setColour(model.editTooLong() ? InkColour::red : InkColour::secondary);
        saveTerm_->setEnabled(model.saveTermEnabled());
    }

    const auto status = model.status();
    // With no status, the whole status line is hidden.
    status_->setVisible(status.has_value());
    if (status) {
        statusText_->setText(qt(status->text));
        statusText_->setColour(status->isFailure ? InkColour::red : InkColour::secondary);
        const auto ink = DesktopAppearance::shared().palette();
        const auto icon =
            status->isFailure ? QStringLiteral("dialog-error-symbolic") : QStringLiteral("object-select-symbolic");
        // The icon follows the status: an error symbol in red for a failure, a check mark in the
        // secondary colour otherwise.
        statusIcon_->setPixmap(
            inkIcon(icon, toQColor(status->isFailure ? ink.red : ink.secondary), toolIconPixels).pixmap(toolIconPixels));
    }

    // Focus is applied last, after every widget has been enabled or disabled for this state.
    applyFocus();
    redrawing_ = false;
}

void VocabularyPage::rebuildContent() {
    const auto& model = *model_;
    // Gathers everything the rows depend on into one value, so an unchanged key means the rows on
    // screen are still correct. The rows loop below reads its list of terms from this key.
    RowsKey key{model.terms(),       model.editing(),      model.removed(), model.failure(),
                model.failureTerm(), model.visibleTerms(), model.content()};
    // `working` changes which buttons may be pressed, so it is part of what the rows show.
    key.terms.push_back(model.working() ? "working" : "idle");
    // shownRows_ is emptied by applyInk, which forces the next call to rebuild.
    if (shownRows_ == key) return;
    shownRows_ = key;

    // Focus is noted before the old edit field is deleted, so it can be given to the new one.
    const bool editFieldHadFocus = editField_ && editField_->hasFocus();
    // The pointers are cleared because their widgets are about to be deleted; editRow sets them
    // again only if an edit row is built.
    editField_ = nullptr;
    editCounter_ = nullptr;
    saveTerm_ = nullptr;
    // Empties the layout one item at a time until takeAt returns null. Each widget is hidden now
    // but deleted later, so a row whose button click led here is not destroyed while its own
    // handler is still running.
    while (auto* item = rowsLayout_->takeAt(0)) {
        if (auto* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }

    const auto addLine = [this](QWidget* widget) { rowsLayout_->addWidget(widget); };
    // Exactly one kind of content is laid out: loading, load failed, empty, no matches, or the
    // term rows.
    switch (model.content()) {
    case Model::Content::loading:
        addLine(
            new InkLabel(QStringLiteral("Loading your vocabulary…"), InkTextStyle::body, InkColour::secondary, rows_));
        break;
    case Model::Content::loadFailed: {
        addLine(new InkLabel(QStringLiteral("Your vocabulary couldn’t be loaded."), InkTextStyle::body,
                             InkColour::secondary, rows_));
        auto* retry = plainButton(QStringLiteral("Try again"), rows_);
        connect(retry, &QPushButton::clicked, this, [this] { model_->refresh(); });
        addLine(retry);
        break;
    }
    case Model::Content::empty: {
        addLine(
            new InkLabel(QStringLiteral("A place for your words."), InkTextStyle::headline, InkColour::text, rows_));
        auto* hint = new InkLabel(
            QStringLiteral("Add a name you use often. Ovrin also picks up words you correct right after dictating."),
            InkTextStyle::callout, InkColour::secondary, rows_);
        hint->setWordWrap(true);
        addLine(hint);
        break;
    }
    case Model::Content::noMatches: {
        addLine(new InkLabel(QStringLiteral("No matching terms"), InkTextStyle::body, InkColour::secondary, rows_));
        auto* showAll = plainButton(QStringLiteral("Show all terms"), rows_);
        connect(showAll, &QPushButton::clicked, this, [this] { model_->setQuery({}); });
        addLine(showAll);
        break;
    }
    case Model::Content::rows:
        for (const auto& term : key.listed) {
            addLine(termRow(term));
            // A term's failure appears directly below its own row.
            if (auto failure = model.rowFailure(term)) addLine(failureLine(qt(*failure), rows_));
        }
        break;
    }
    // The new edit field takes focus when the old one had it or when the model asks for the edit
    // field.
    if (editField_ && (editFieldHadFocus || model.focus() == Model::Field::edit)) editField_->setFocus();
}

QWidget* VocabularyPage::termRow(const std::string& term) {
    // Removed and editing rows return from inside the switch; a normal row falls through to the
    // end.
    switch (model_->rowKind(term)) {
    case Model::RowKind::removed: return removedRow(term);
    case Model::RowKind::editing: return editRow(term);
    case Model::RowKind::normal: break;
    }
    return normalRow(term);
}

QWidget* VocabularyPage::normalRow(const std::string& term) {
    auto* row = new QWidget(rows_);
    row->setObjectName(QStringLiteral("termRow"));
    auto* layout = rowLayout(row);
    layout->addWidget(new InkLabel(qt(term), InkTextStyle::body, InkColour::text, row), 1);
    const bool enabled = model_->rowButtonsEnabled();
    auto* edit = iconButton(QStringLiteral("document-edit-symbolic"), QStringLiteral("Edit term"), row);
    // The term is part of each button's accessible name, for example "Edit Ada", so every row's
    // buttons can be told apart; the lambdas capture the term by value.
    edit->setAccessibleName(QStringLiteral("Edit ") + qt(term));
    edit->setEnabled(enabled);
    connect(edit, &QToolButton::clicked, this, [this, term] { model_->startEditing(term); });
    auto* remove = iconButton(QStringLiteral("list-remove-symbolic"), QStringLiteral("Remove term"), row);
    remove->setAccessibleName(QStringLiteral("Remove ") + qt(term));
    remove->setEnabled(enabled);
    connect(remove, &QToolButton::clicked, this, [this, term] { model_->remove(term); });
    layout->addWidget(edit);
    layout->addWidget(remove);
    return row;
}

QWidget* VocabularyPage::removedRow(const std::string& term) {
    auto* row = new QWidget(rows_);
    row->setObjectName(QStringLiteral("removedRow"));
    auto* layout = rowLayout(row);
    auto* struck = new InkLabel(qt(term), InkTextStyle::body, InkColour::secondary, row);
    auto font = struck->font();
    font.setStrikeOut(true);
    // A removed term stays in place, struck through, next to an Undo button.
    struck->setFont(font);
    layout->addWidget(struck, 1);
    layout->addWidget(new InkLabel(QStringLiteral("Removed"), InkTextStyle::callout, InkColour::secondary, row));
    auto* undo = plainButton(QStringLiteral("Undo"), row);
    undo->setEnabled(model_->undoEnabled());
    connect(undo, &QPushButton::clicked, this, [this] { model_->undo(); });
    layout->addWidget(undo);
    return row;
}

QWidget* VocabularyPage::editRow(const std::string& term) {
    auto* row = new QWidget(rows_);
    row->setObjectName(QStringLiteral("editRow"));
    auto* layout = rowLayout(row);
    // Building this row sets editField_, saveTerm_ and editCounter_, which redraw then keeps up to
    // date. The filter reports focus and turns Escape into cancelling the edit.
    editField_ = new QLineEdit(row);
    editField_->setPlaceholderText(QStringLiteral("Word or phrase"));
    editField_->setAccessibleName(QStringLiteral("Edit ") + qt(term));
    editField_->setText(qt(model_->editedText()));
    editField_->installEventFilter(this);
    connect(editField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setEditedText(utf8(text)); });
    connect(editField_, &QLineEdit::returnPressed, this, [this] { model_->commitEdit(); });
    auto* cancel = plainButton(QStringLiteral("Cancel"), row);
    connect(cancel, &QPushButton::clicked, this, [this] { model_->cancelEditing(); });
    saveTerm_ = new InkButton(QStringLiteral("Save term"), InkButton::Size::regular, row);
    // Turning off auto-default keeps Save from taking the default-button role for Return; Return
    // in the field commits through returnPressed instead.
    saveTerm_->setAutoDefault(false);
    saveTerm_->setInk(DesktopAppearance::shared().palette());
    connect(saveTerm_, &QPushButton::clicked, this, [this] { model_->commitEdit(); });
    editCounter_ = new InkLabel(QString(), InkTextStyle::callout, InkColour::secondary, row);
    // Digits of one width would be best; a width for the longest count keeps the row from jumping.
    editCounter_->setMinimumWidth(editCounter_->fontMetrics().horizontalAdvance(QStringLiteral("888 / 80")));
    editCounter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(editField_, 1);
    layout->addWidget(cancel);
    layout->addWidget(saveTerm_);
    layout->addWidget(editCounter_);
    // The row is disabled while the model is working; the event filter does not count the focus
    // lost that way as the user leaving.
    row->setEnabled(!model_->working());
    return row;
}

// Moves focus only when the model asks for the add field and the field is enabled, not already
// focused, and would be visible whenever the page is shown.
void VocabularyPage::applyFocus() {
    // The model asks for the add field after an added term; it is enabled again by now.
    if (model_->focus() == Model::Field::add && addField_->isEnabled() && !addField_->hasFocus() &&
        addField_->isVisibleTo(this)) {
        addField_->setFocus();
    }
}

// Reports focus entering the add or edit field to the model, and clears it only when an enabled
// field loses focus. Escape in the edit field cancels the edit and is consumed by returning true;
// every other event goes on to the base filter.
bool VocabularyPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == addField_) model_->setFocus(Model::Field::add);
        if (watched == editField_) model_->setFocus(Model::Field::edit);
    } else if (event->type() == QEvent::FocusOut && (watched == addField_ || watched == editField_)) {
        // Losing focus because the row was disabled for a save is not the user leaving it.
        if (static_cast<QWidget*>(watched)->isEnabled()) model_->setFocus(std::nullopt);
    } else if (event->type() == QEvent::KeyPress && watched == editField_ &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        model_->cancelEditing();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void VocabularyPage::applyInk() {
    const InkPalette ink = DesktopAppearance::shared().palette();
    QPalette colours = palette();
    colours.setColor(QPalette::Window, toQColor(ink.paper));
    colours.setColor(QPalette::WindowText, toQColor(ink.text));
    setPalette(colours);
    searchIcon_->setPixmap(
        inkIcon(QStringLiteral("system-search-symbolic"), toQColor(ink.secondary), toolIconPixels).pixmap(toolIconPixels));
    // Every tool button on the page, row buttons included, is given its icon again under its
    // object name in the secondary colour.
    for (auto* tool : findChildren<QToolButton*>())
        tool->setIcon(inkIcon(tool->objectName(), toQColor(ink.secondary), toolIconPixels));
    // saveTerm_ exists only while an edit row is shown.
    if (saveTerm_) saveTerm_->setInk(ink);
    // Emptying the key makes the next rebuild remake every row, including the failure lines
    // coloured at build time.
    shownRows_.reset();
    // When called in the middle of a redraw, only the reset takes effect, and a rebuild picks up
    // the new colours.
    if (!redrawing_) redraw();
}

}  // namespace ovrin::app
