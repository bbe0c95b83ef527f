/*
 * Shows and edits the recipe of one menu item, drawing on a RecipeEditorModel that holds the data
 * and does the loading and saving. The model's changed signal queues a rebuild, which makes the
 * scroll content anew from the model's current state: a skeleton, an error page or the form. Text
 * fields are bound both ways to the model or to a component draft, so typed text is already there
 * when the fields are replaced. Option cards start as placeholders of a guessed or remembered
 * height and become real cards when they come near the view. The page ends in closeWith, whose
 * result open() turns into a bool for the caller that awaits it.
 */
#include "screens/recipe_editor_screen.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/active_toggle_pill.h"
#include "widgets/admin_editor_action_bar.h"
#include "widgets/app_back_button.h"
#include "widgets/app_feedback.h"
#include "widgets/app_header_bar.h"
#include "widgets/kit/kit_page_title.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/flow_layout.h"
#include "screens/inventory/inventory_subpage_loading_skeleton.h"
#include "screens/inventory/inventory_view_kit.h"
#include "widgets/line_icons.h"
#include "widgets/kit/kit_leave_route.h"
#include "widgets/kit/kit_scroll_content.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace {

constexpr QRgb kRecipeEditorRed = AppColors::danger;
constexpr QRgb kRecipeEditorGreen = AppColors::success;

// Adds a plain "s" for every count except 1: 0 gives "0 options", 1 gives "1 option", 2 gives "2
// options". A word with an irregular plural would need its own handling.
QString recipeEditorPlural(int count, const QString &word)
{
    return QString::number(count) + u' ' + word + (count == 1 ? QString() : QStringLiteral("s"));
}

// Returns a label without a parent; the layout it is added to takes it over. The colour goes in
// through the palette, so no style sheet is parsed for each label.
QLabel *recipeEditorLabel(const QString &text, double size, int weight, QRgb color, bool wrap = false)
{
    auto *label = new QLabel(text);
    label->setFont(AppTypography::font(size, weight));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(color));
    label->setPalette(palette);
    label->setWordWrap(wrap);
    // QLabel otherwise guesses the format from the text, and an ingredient or option name
    // containing tags would be rendered as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A white rounded card.
class RecipeEditorPanel : public QWidget
{
public:
    explicit RecipeEditorPanel(QColor fill = Qt::white, QColor border = QColor::fromRgba(AppColors::borderLight), int radius = 18)
        : m_fill(fill), m_border(border), m_radius(radius)
    {
    }
    void setBorder(const QColor &border) { m_border = border; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(m_border, 1));
        p.setBrush(m_fill);
        // A one pixel pen is centred on the path, so the half pixel inset keeps the whole stroke
        // inside the widget. A 100 wide panel is outlined from 0.5 to 99.5; without the inset half
        // the border would be cut off.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

// The host must not have a layout yet, because Qt refuses a second one on the same widget. Default
// QMargins() at the call sites means no margin at all.
QVBoxLayout *recipeEditorColumn(QWidget *host, QMargins margins, int spacing)
{
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(margins);
    column->setSpacing(spacing);
    return column;
}

// Icon tile, title, line and an optional badge at the end.
QWidget *recipeEditorSectionTitle(LineIcon icon, const QString &title, const QString &line, QWidget *badge = nullptr)
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, 12);
    // Top alignment keeps the tile level with the title when the line below it wraps; the badge is
    // aligned the same way.
    layout->addWidget(new InventoryIconBox(icon, 40), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(recipeEditorLabel(title, 16, 900, AppColors::textDark));
    texts->addWidget(recipeEditorLabel(line, 12.5, 500, AppColors::textMuted, true));
    layout->addLayout(texts, 1);
    if (badge)
        layout->addWidget(badge, 0, Qt::AlignTop);
    return row;
}

// A count above zero wins over the required flag: 3 gives a green "3 ingredients" in both cases.
// With zero, the flag decides between a red "Required" and a grey "Optional".
QWidget *recipeEditorMappedBadge(int count, bool required)
{
    if (count > 0)
        return new InventoryBadge(recipeEditorPlural(count, QStringLiteral("ingredient")), QColor::fromRgba(kRecipeEditorGreen));
    return required ? new InventoryBadge(QStringLiteral("Required"), QColor::fromRgba(kRecipeEditorRed))
                    : new InventoryBadge(QStringLiteral("Optional"), QColor::fromRgba(AppColors::textMuted));
}

// The given object name goes on the panel and the same name with "-text" on the label, so the two
// can be looked up separately.
QWidget *recipeEditorBanner(const QString &text, const QString &objectName)
{
    auto *banner = new RecipeEditorPanel(AppColors::over(QColor::fromRgba(kRecipeEditorRed), 0.08),
                                         AppColors::over(QColor::fromRgba(kRecipeEditorRed), 0.35), 14);
    banner->setObjectName(objectName);
    auto *row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::icon(LineIcon::warning, QColor::fromRgba(kRecipeEditorRed), 20).pixmap(20, 20));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel *label = recipeEditorLabel(text, 13, 600, kRecipeEditorRed, true);
    label->setObjectName(objectName + QStringLiteral("-text"));
    row->addWidget(label, 1);
    return banner;
}

// A filled field: label above, the line edit with an optional suffix inside the same box.
struct RecipeEditorField {
    // The part to put into a layout; it has no parent until then, and it owns everything inside
    // it.
    QWidget *box = nullptr;
    // A descendant of box that is destroyed with it, handed out separately so the caller can name
    // it and bind it.
    QLineEdit *edit = nullptr;
};

// The decimal flag sets a keyboard hint and nothing else, so whoever is bound to the field
// receives the raw text and has to parse it. An empty suffix adds no label.
RecipeEditorField recipeEditorField(const QString &label, const QString &suffix, bool decimal)
{
    RecipeEditorField field;
    field.box = new QWidget;
    auto *column = recipeEditorColumn(field.box, QMargins(), 4);
    column->addWidget(recipeEditorLabel(label, 11.5, 700, AppColors::textSecondary));
    // Painted rather than styled: a style sheet on each of hundreds of fields costs more than the
    // rest of the page together.
    auto *frame = new RecipeEditorPanel(AppColors::of(AppColors::surfaceSubtle), QColor::fromRgba(AppColors::borderLight), 12);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(10, 0, 10, 0);
    field.edit = new QLineEdit;
    // The visible caption is a separate label that is not tied to the edit, so a screen reader
    // needs the name set here.
    field.edit->setAccessibleName(label);
    field.edit->setFrame(false);
    field.edit->setMinimumHeight(38);
    QPalette palette = field.edit->palette();
    // The panel behind paints the fill and the border; an opaque base would cover its rounded box
    // with a rectangle.
    palette.setColor(QPalette::Base, Qt::transparent);
    field.edit->setPalette(palette);
    if (decimal)
        field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    row->addWidget(field.edit, 1);
    if (!suffix.isEmpty())
        row->addWidget(recipeEditorLabel(suffix, 12, 700, AppColors::textMuted));
    column->addWidget(frame);
    return field;
}

// Binds a field to a text of the model: typing goes in, outside changes come back without
// moving the cursor of a field that already shows them.
template<class Owner, class Signal, class Setter>
void recipeEditorBind(QLineEdit *edit, const QString &initial, Owner *owner, Signal changed, Setter set)
{
    // The text is set before the connections exist, and textEdited fires for user input but not
    // for setText, so filling the field does not write back to the owner.
    edit->setText(initial);
    // The owner is the receiver, so the connection ends when either the field or the owner is
    // destroyed.
    QObject::connect(edit, &QLineEdit::textEdited, owner, set);
    // The edit is the context object: a rebuild destroys fields while the owner lives on, and the
    // connection must go with the field or the lambda would touch a dead pointer.
    QObject::connect(owner, changed, edit, [edit](const QString &text) {
        // When typing "1.5" makes the owner report "1.5" back, the texts are equal and nothing
        // happens. Calling setText regardless would throw the cursor to the end after each key
        // press in the middle of a number.
        if (edit->text() != text)
            edit->setText(text);
    });
}

// Makes the button under a scope's rows. The callers here pass the same openComposer call whether
// the button reads "Add ingredient" or "Close", so what a press on "Close" does is decided in the
// model.
AppOutlinedButton *recipeEditorAddButton(bool open, std::function<void()> action)
{
    auto *button = new AppOutlinedButton(open ? QStringLiteral("Close") : QStringLiteral("Add ingredient"));
    kitAccentIcon(button, open ? LineIcon::close : LineIcon::add, 18);
    // The accent colour is written into the style sheet as fixed text, so the sheet is put
    // together in a callback that can run again instead of once at construction.
    kitFollowAppearance(button, [button] {
        button->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:12px;padding:6px 14px;background:%3;}")
                                  .arg(AppColors::accent().name(), AppColors::over(AppColors::accent(), 0.45).name(),
                                       AppColors::over(AppColors::accent(), 0.06).name()));
    });
    button->setOnPressed(std::move(action));
    return button;
}

// A type that is not listed comes back unchanged, so a row among the orphaned components still
// shows what it was saved with.
QString recipeEditorHumanTrigger(const QString &type)
{
    if (type == QStringLiteral("ADD_ON"))
        return QStringLiteral("Add-on");
    if (type == QStringLiteral("UPGRADE"))
        return QStringLiteral("Variation add-on");
    if (type == QStringLiteral("VARIATION"))
        return QStringLiteral("Variation");
    return type;
}

// Types outside these three give an empty string, which the section title then shows as a blank
// line.
QString recipeEditorDescription(const QString &type)
{
    if (type == QStringLiteral("VARIATION"))
        return QStringLiteral("Set an independent ingredient quantity for every variation option.");
    if (type == QStringLiteral("ADD_ON"))
        return QStringLiteral("Ingredients here are consumed only when the customer selects that add-on.");
    if (type == QStringLiteral("UPGRADE"))
        return QStringLiteral("Configure ingredients for add-ons nested inside a variation option.");
    return {};
}

// The tune icon covers VARIATION and every type not named here, so there is no case without an
// icon.
LineIcon recipeEditorTypeIcon(const QString &type)
{
    if (type == QStringLiteral("ADD_ON"))
        return LineIcon::add;
    if (type == QStringLiteral("UPGRADE"))
        return LineIcon::tree;
    return LineIcon::tune;
}

// One of the three type tabs; announced as a button, selected or not.
class RecipeEditorTab : public QAbstractButton
{
public:
    RecipeEditorTab(const QString &type, int count, bool selected)
        : m_type(type), m_count(count), m_selected(selected)
    {
        // The caption is stored as the button's text, and paintEvent reads it back from there and
        // shortens it to fit.
        setText(RecipeEditorModel::sectionName(type));
        setAccessibleName(text() + QStringLiteral(", ") + QString::number(count) + QStringLiteral(" options"));
        // The checked state is there for assistive technology, which reads it as selected or not.
        // Painting does not use it.
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // QAbstractButton offers no size hint of its own, so the height has to come from here,
        // while the width comes from buildTabs as an equal share or a fixed value.
        setMinimumHeight(46);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = AppColors::accent();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_selected ? accent : QColor::fromRgba(AppColors::borderLight), m_selected ? 1.5 : 1));
        p.setBrush(m_selected ? AppColors::over(accent, 0.10) : AppColors::of(AppColors::surfaceSubtle));
        p.drawRoundedRect(box, 14, 14);
        const QColor ink = m_selected ? accent : QColor::fromRgba(AppColors::textSecondary);
        LineIcons::icon(recipeEditorTypeIcon(m_type), ink, 18).paint(&p, QRect(12, height() / 2 - 9, 18, 18));
        const QString count = QString::number(m_count);
        const QFont countFont = AppTypography::font(11, 800);
        // The pill grows with the number but stays at least 24 wide: a 7 pixel digit gives 21 and
        // is raised to 24, a 16 pixel number gives 30.
        const int countWidth = std::max(24, QFontMetrics(countFont).horizontalAdvance(count) + 14);
        const QRectF pill(width() - 12 - countWidth, height() / 2.0 - 11, countWidth, 22);
        const QFont font = AppTypography::font(13, 800);
        p.setFont(font);
        p.setPen(ink);
        // The caption starts at 38, which is 12 of margin, the 18 wide icon and a gap of 8, and
        // ends 6 before the pill. In a 176 wide tab with a 24 wide pill, the pill starts at 140
        // and the caption gets 96, from 38 to 134. Longer text is cut with an ellipsis.
        const QRectF label(38, 0, pill.left() - 44, height());
        p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(label.width())));
        p.setPen(Qt::NoPen);
        p.setBrush(m_selected ? accent : AppColors::of(AppColors::borderLight));
        p.drawRoundedRect(pill, 11, 11);
        p.setFont(countFont);
        p.setPen(m_selected ? QColor(Qt::white) : QColor::fromRgba(AppColors::textSecondary));
        p.drawText(pill, Qt::AlignCenter, count);
    }

private:
    QString m_type;
    int m_count;
    // Fixed for the life of the tab. A click goes to the model, and the new look arrives with the
    // new tab that a rebuild creates.
    bool m_selected;
};

// The active row: a tap anywhere on it flips the flag.
class RecipeEditorActiveRow : public RecipeEditorPanel
{
public:
    // Fill and border are chosen once from the given state. The row does not recolour itself after
    // a tap; a rebuild replaces it with one made for the new state.
    RecipeEditorActiveRow(bool active, std::function<void()> onTap)
        : RecipeEditorPanel(active ? AppColors::over(QColor::fromRgba(kRecipeEditorGreen), 0.07) : AppColors::of(AppColors::surfaceSubtle),
                            active ? AppColors::over(QColor::fromRgba(kRecipeEditorGreen), 0.35) : QColor::fromRgba(AppColors::borderLight), 14),
          m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acting on release, and just when the pointer is still inside, lets the user back out by
        // dragging off the row. Labels on the row pass the mouse event up, so a tap on the text
        // arrives here too.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// An option card that is built only once it comes near the visible part of the list: a type
// with a hundred options would otherwise build thousands of widgets no one sees. Until then it
// keeps the card's place with the height it had when last built, or an estimate.
class RecipeEditorLazyCard : public QWidget
{
public:
    // The signature is the key under which the real height is reported back through onHeight, so
    // it has to contain everything the height depends on. The factory is kept until build() needs
    // it.
    RecipeEditorLazyCard(const QString &accessibleName, const QString &signature, int placeholderHeight,
                         std::function<QWidget *()> factory, std::function<void(const QString &, int)> onHeight)
        : m_signature(signature), m_placeholderHeight(placeholderHeight), m_factory(std::move(factory)), m_onHeight(std::move(onHeight))
    {
        setAccessibleName(accessibleName);
        // Fixed makes the layout give the placeholder exactly its hinted height, which keeps the
        // scroll range and the positions of the later cards steady.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool isBuilt() const { return m_built; }
    void build()
    {
        if (m_built)
            return;
        // Set before the factory runs, so a nested call returns at once and the size hints already
        // follow the real content.
        m_built = true;
        QWidget *card = m_factory();
        // The factory is used once; dropping it frees the copies of the option and the arrangement
        // it captured.
        m_factory = nullptr;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(card);
        // A layout shows a widget added to a shown parent only after the event loop turns.
        card->show();
        // The placeholder height no longer applies. From here the card's own layout decides the
        // height, and the parent layout is told to ask again.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        updateGeometry();
    }
    QSize sizeHint() const override { return m_built ? QWidget::sizeHint() : QSize(200, m_placeholderHeight); }
    // The height equals the hint so a tight layout cannot squeeze the placeholder, and the zero
    // width keeps it from forcing the list wider than the view.
    QSize minimumSizeHint() const override { return m_built ? QWidget::minimumSizeHint() : QSize(0, m_placeholderHeight); }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Heights are reported after building only; otherwise an estimate would be stored as if it
        // had been measured. Later resizes report again, so the last height counts.
        if (m_built && m_onHeight && height() > 0)
            m_onHeight(m_signature, height());
    }
    void paintEvent(QPaintEvent *) override
    {
        // Once built, the real card inside draws its own fill and border, and a second outline
        // beneath it would show through at the edges.
        if (m_built)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(AppColors::borderLight), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QString m_signature;
    int m_placeholderHeight;
    std::function<QWidget *()> m_factory;
    std::function<void(const QString &, int)> m_onHeight;
    // Goes from false to true once. A card is not turned back into a placeholder when it scrolls
    // away; the next rebuild starts with new ones.
    bool m_built = false;
};

} // namespace

// Turns a width into layout choices and reads nothing else, so resizeEvent can call it to see
// whether the shown arrangement still fits. A content width of 700 on a tablet gives 668 inside
// the panel and 640 inside a box: header, details, composer and ingredient rows go on one line,
// while the tabs, which need 760, do not.
RecipeEditorScreen::Arrangement RecipeEditorScreen::arrangementFor(int contentWidth, bool phone)
{
    // The cards inside the list lose their own padding: 16 a side for the panels, 14 more a side
    // for the scope and option boxes inside them.
    const int panelInner = contentWidth - 32;
    const int boxInner = panelInner - 28;
    Arrangement arrangement;
    arrangement.headerOneRow = contentWidth >= 560;
    arrangement.detailsOneRow = !phone && panelInner >= 650;
    arrangement.tabsShareRow = panelInner >= 760;
    arrangement.composerOneRow = boxInner >= 620;
    arrangement.ingredientOneRow = boxInner >= 520;
    return arrangement;
}

RecipeEditorScreen::RecipeEditorScreen(RecipeEditorInputs inputs, QWidget *parent)
    : AdaptiveAdminScaffold(parent)
{
    setObjectName(QStringLiteral("recipe-editor-screen"));
    // Has to be read before the next line moves the inputs into the model, after which the local
    // object no longer holds them reliably.
    const bool existing = inputs.existingRecipe.has_value();
    m_model = new RecipeEditorModel(std::move(inputs), this);

    m_bar = new AppHeaderBar(existing ? QStringLiteral("Edit Recipe") : QStringLiteral("Create Recipe"));
    m_bar->setBarHeight(64);
    auto *back = new AppBackButton;
    back->setObjectName(QStringLiteral("recipe-editor-back"));
    m_bar->setLeading(back);
    // The item name sits under the title.
    kitHeaderSubtitle(m_bar, QStringLiteral(" "));
    setAppBar(m_bar);
    setMaxContentWidths(1080, 1220);
    setShowBranchSwitcher(false);

    auto *body = new QWidget;
    auto *outer = recipeEditorColumn(body, QMargins(), 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("recipe-editor-scroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page background behind the scroll area show between the cards.
    m_scroll->viewport()->setAutoFillBackground(false);
    // Option cards are built as they come near the view.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecipeEditorScreen::scheduleBuildVisibleCards);
    // The range changes when cards turn out taller or shorter than their placeholders or when the
    // view is resized. Cards can then come near the view without any scrolling.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &RecipeEditorScreen::scheduleBuildVisibleCards);
    outer->addWidget(m_scroll, 1);
    m_bottom = new QWidget;
    auto *bottomLayout = recipeEditorColumn(m_bottom, QMargins(), 0);
    AdminEditorActionBar::Config config;
    config.title = existing ? QStringLiteral("Save recipe changes") : QStringLiteral("Create item recipe");
    config.subtitle = QStringLiteral("Ingredients remain specific to this menu item.");
    config.primaryLabel = QStringLiteral("Save Recipe");
    config.primaryIcon = LineIcons::icon(LineIcon::check, Qt::black, 18);
    // The action bar keeps these callbacks, so they hold a weak pointer and do nothing once the
    // screen is gone.
    QPointer<RecipeEditorScreen> self(this);
    // A press during a save or a load is dropped, so a double press cannot start a second save.
    // The save runs detached, and its outcome comes back through the model's signals.
    config.onPrimary = [self] {
        if (self && !self->m_model->isSaving() && !self->m_model->isLoading())
            runDetached(self->m_model->save(), "recipe editor: save");
    };
    config.secondaryLabel = QStringLiteral("Cancel");
    // Cancel is held back while a save is running, so the page is not closed under it; a finished
    // save closes the page itself.
    config.onSecondary = [self] {
        if (self && !self->m_model->isSaving())
            self->closeWith(false);
    };
    m_actionBar = new AdminEditorActionBar(config);
    m_actionBar->setObjectName(QStringLiteral("recipe-editor-action-bar"));
    m_actionBar->primaryButton()->setObjectName(QStringLiteral("recipe-editor-save"));
    m_actionBar->secondaryButton()->setObjectName(QStringLiteral("recipe-editor-cancel"));
    m_actionBarLoading = new RecipeEditorActionBarLoadingSkeleton;
    m_actionBarLoading->setObjectName(QStringLiteral("recipe-editor-action-bar-loading"));
    bottomLayout->addWidget(m_actionBar);
    bottomLayout->addWidget(m_actionBarLoading);
    outer->addWidget(m_bottom);
    setBody(body);

    // Goes through the queue and not straight to rebuild(), because the model often changes from
    // within a handler of a widget that the rebuild replaces.
    connect(m_model, &RecipeEditorModel::changed, this, &RecipeEditorScreen::scheduleRebuild);
    // The jump waits one turn of the event loop. A rebuild queued before it has then already put
    // the old scroll position back, which would otherwise undo the jump.
    connect(m_model, &RecipeEditorModel::scrollToTopRequested, this, [this] {
        QTimer::singleShot(0, this, [this] { m_scroll->verticalScrollBar()->setValue(0); });
    });
    connect(m_model, &RecipeEditorModel::feedback, this, [this](const QString &text, bool error) {
        AppFeedbackOptions options;
        options.sensitive = error;
        options.type = error ? AppToastType::error : AppToastType::info;
        AppFeedback::showSnackBar(this, text, options);
    });
    connect(m_model, &RecipeEditorModel::finished, this, [this](bool saved) { closeWith(saved); });
    // Colours and icon pixmaps are fixed when the widgets are made, so a palette change needs a
    // fresh set of widgets.
    kitOnPaletteChange(this, [this] { rebuild(); });
    // The model starts its own first load.
    rebuild();
}

RecipeEditorScreen::~RecipeEditorScreen()
{
    // Disconnecting first keeps a signal sent during close() from calling into a screen that is
    // being destroyed. The model is a child of the screen and is deleted later, by the base class,
    // so it is still valid here.
    disconnect(m_model, nullptr, this, nullptr);
    m_model->close();
}

// Shows the editor and completes when the page is left. The inputs are taken by value because the
// coroutine can outlast the caller's own copy.
QCoro::Task<bool> RecipeEditorScreen::open(QWidget *context, RecipeEditorInputs inputs)
{
    auto *page = new RecipeEditorScreen(std::move(inputs));
    QCoro::Task<std::optional<QVariant>> pushing = AppNav::pushWithTransition(context, page);
    const std::optional<QVariant> result = co_await std::move(pushing);
    // True needs a result that is really a bool and is true. Cancelling delivers an empty QVariant
    // and so gives false, as does no result at all; the type test also stops a value such as the
    // number 1 from being converted to true.
    co_return result && result->userType() == QMetaType::Bool && result->toBool();
}

// Save and cancel both end here. Just a finished save hands back a value; leaving without one
// gives an empty QVariant, which open() reads as false.
void RecipeEditorScreen::closeWith(bool saved)
{
    kitLeaveOwnRoute(this, m_closed, saved ? QVariant(true) : QVariant());
}

// The width the cards really get: the viewport less the side padding. A 390 wide phone view gives
// 358, and a 200 wide one would give 168 and is raised to 280. The padding is chosen the same way
// in rebuild(), so a change to one has to be made in the other, or the arrangement will be picked
// for the wrong width.
int RecipeEditorScreen::contentWidth() const
{
    const bool tablet = AdaptiveAdminScaffold::isTablet(this);
    const QMargins padding = tablet ? AdaptiveAdminScaffold::dashboardMatchedContentPadding(this) : QMargins(16, 12, 16, 12);
    return std::max(280, m_scroll->viewport()->width() - padding.left() - padding.right());
}

// Several model changes in one turn of the event loop lead to a single rebuild, which reads the
// state as it stands at the end of them.
void RecipeEditorScreen::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    // A click handler may be running inside the widgets about to be replaced.
    QTimer::singleShot(0, this, [this] {
        // rebuildNow() clears the flag, and then this timer has nothing left to do. Without the
        // test the page would be built twice in a row.
        if (!m_rebuildQueued)
            return;
        m_rebuildQueued = false;
        rebuild();
    });
}

// Rebuilds within the caller's own turn and cancels a queued rebuild. It must not be called from a
// handler of a widget inside the scroll content, since that widget is replaced during the call.
void RecipeEditorScreen::rebuildNow()
{
    m_rebuildQueued = false;
    rebuild();
}

// Settles the header and the bottom bar first, then builds one of three contents: skeleton, error
// page or form. Nothing is carried over from the old widgets except the scroll position, so
// whatever must outlast a rebuild belongs in the model.
void RecipeEditorScreen::rebuild()
{
    const bool loading = m_model->isLoading();
    // An error counts once loading is over, so a retry shows the skeleton even if the text of the
    // last failure is still set.
    const bool failed = !loading && !m_model->loadError().isEmpty();
    const QString heading = m_model->inputs().existingRecipe ? QStringLiteral("Edit Recipe") : QStringLiteral("Create Recipe");
    const QString itemName = RecipeEditorModel::itemName(m_model->itemMap());
    m_bar->setTitle(heading);
    kitHeaderSubtitle(m_bar, loading || itemName.isEmpty() ? QStringLiteral(" ") : itemName);
    m_bar->titleLabel()->setAccessibleName(loading ? heading : heading + QStringLiteral(", ") + itemName);

    // While loading the skeleton bar shows, after a failure the whole bottom area is hidden, and
    // otherwise the real bar shows.
    m_actionBarLoading->setVisible(loading);
    m_actionBar->setVisible(!loading && !failed);
    m_bottom->setVisible(!failed);
    const bool saving = m_model->isSaving();
    // Starts from the bar's present config, so the callbacks, title and cancel label set in the
    // constructor are kept while the busy state and the primary label change.
    AdminEditorActionBar::Config config = m_actionBar->config();
    config.primaryBusy = saving;
    config.primaryLabel = saving ? QStringLiteral("Saving\u2026") : QStringLiteral("Save Recipe");
    m_actionBar->setConfig(config);
    m_actionBar->secondaryButton()->setEnabled(!saving);

    // Read before the old content goes away, since replacing it resets the scroll bar. The value
    // is handed on with the new content at the swap.
    const int scrollAt = m_scroll->verticalScrollBar()->value();
    const bool tablet = AdaptiveAdminScaffold::isTablet(this);
    const QMargins padding = tablet ? AdaptiveAdminScaffold::dashboardMatchedContentPadding(this) : QMargins(16, 12, 16, 12);
    // Emptied before the form is built, because lazyOptionCard appends to this list while
    // buildConfiguration runs. In the loading and error states it stays empty, which turns the
    // card passes off.
    m_lazyCards.clear();
    QWidget *content = nullptr;
    if (loading) {
        content = new RecipeEditorLoadingSkeleton(padding);
        content->setObjectName(QStringLiteral("recipe-editor-loading"));
    } else if (failed) {
        content = new QWidget;
        content->setObjectName(QStringLiteral("recipe-editor-load-error"));
        auto *column = recipeEditorColumn(content, padding, 10);
        column->addStretch(1);
        auto *icon = new QLabel;
        icon->setPixmap(LineIcons::icon(LineIcon::warning, QColor::fromRgba(kRecipeEditorRed), 40).pixmap(40, 40));
        column->addWidget(icon, 0, Qt::AlignHCenter);
        QLabel *title = recipeEditorLabel(QStringLiteral("Recipe could not be opened"), 17, 900, AppColors::textDark);
        column->addWidget(title, 0, Qt::AlignHCenter);
        QLabel *message = recipeEditorLabel(m_model->loadError(), 13, 500, AppColors::textMuted, true);
        message->setAlignment(Qt::AlignCenter);
        message->setMaximumWidth(460);
        column->addWidget(message, 0, Qt::AlignHCenter);
        auto *retry = new AppElevatedButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("recipe-editor-retry"));
        retry->setIcon(LineIcons::icon(LineIcon::refresh, Qt::black, 18));
        QPointer<RecipeEditorScreen> self(this);
        retry->setOnPressed([self] {
            if (self)
                runDetached(self->m_model->load(), "recipe editor: retry");
        });
        column->addWidget(retry, 0, Qt::AlignHCenter);
        column->addStretch(2);
    } else {
        const Arrangement arrangement = arrangementFor(contentWidth(), !tablet);
        // Remembers which arrangement the shown form was built for, so resizeEvent can tell
        // whether a new width calls for a different one.
        m_built = arrangement;
        content = new QWidget;
        content->setObjectName(QStringLiteral("recipe-editor-list"));
        // The extra 16 at the bottom comes on top of the page padding, so a phone ends with 28
        // below the last card.
        auto *column = recipeEditorColumn(content, padding + QMargins(0, 0, 0, 16), 12);
        column->addWidget(buildHeader(arrangement));
        // The reported message and the current validation message are read separately, so both
        // banners can be on the page at once.
        const QString reported = m_model->reportedValidationMessage();
        if (!reported.isEmpty())
            column->addWidget(recipeEditorBanner(reported, QStringLiteral("recipe-editor-reported-banner")));
        if (!m_model->validationMessage().isEmpty())
            column->addWidget(recipeEditorBanner(m_model->validationMessage(), QStringLiteral("recipe-editor-validation-banner")));
        column->addWidget(buildDetails(arrangement));
        column->addWidget(buildConfiguration(arrangement));
        // Takes up the spare height when the form is shorter than the view; the cards would be
        // stretched apart otherwise.
        column->addStretch(1);
    }
    kitSwapScrollContent(m_scroll, content, scrollAt);
    // The cards in view now, so the first painting shows them; the rest follow the scrolling.
    buildVisibleCards();
    // Positions and the scroll range may still settle after the swap, so a second pass on the next
    // turn picks up cards that came within reach since.
    scheduleBuildVisibleCards();
}

// Scrolling sends many signals in a row; they are gathered into one pass on the next turn. With no
// placeholders listed there is nothing to queue.
void RecipeEditorScreen::scheduleBuildVisibleCards()
{
    if (m_cardsQueued || m_lazyCards.isEmpty())
        return;
    m_cardsQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before building, because building changes the scroll range and that signal has
        // to be able to queue the next pass. This ends by itself, as each card is built once.
        m_cardsQueued = false;
        buildVisibleCards();
    });
}

// Builds the placeholders within one view height of the visible part and leaves the others alone.
// It has to work right after a swap too, when no layout has run yet.
void RecipeEditorScreen::buildVisibleCards()
{
    QWidget *content = m_scroll->widget();
    if (!content || m_lazyCards.isEmpty())
        return;
    // New content has no positions until its layout has run, and every card would appear to sit at
    // the top and be built.
    if (content->layout())
        content->layout()->activate();
    // A screen's height above and below the view is built too, so scrolling finds cards ready.
    const int viewHeight = std::max(1, m_scroll->viewport()->height());
    // Scrolled to 1000 in a view 600 high, the band runs from 400 to 2200. The scroll value is the
    // upper edge of the view, so the lower limit needs two heights: one for the view and one
    // beyond it.
    const int top = m_scroll->verticalScrollBar()->value() - viewHeight;
    const int bottom = m_scroll->verticalScrollBar()->value() + 2 * viewHeight;
    bool builtAny = false;
    for (qsizetype i = 0; i < m_lazyCards.size(); ++i) {
        // The cast holds because lazyOptionCard puts nothing but RecipeEditorLazyCard objects into
        // this list. An entry turns null when its card has been destroyed.
        auto *card = static_cast<RecipeEditorLazyCard *>(m_lazyCards.at(i).data());
        if (!card || card->isBuilt())
            continue;
        const int y = card->mapTo(content, QPoint()).y();
        // The list is in the order the cards stand on the page, so the first one past the band
        // ends the search. Appending cards in another order would leave some in view unbuilt.
        if (y > bottom)
            break;
        // Tests the lower edge, so a tall card that starts above the band but reaches into it is
        // built too. Positions are those from before this pass; cards that shift because of it are
        // caught by the pass that the range change queues.
        if (y + card->height() >= top) {
            card->build();
            builtAny = true;
        }
    }
    if (builtAny && content->layout()) {
        content->layout()->activate();
        // The list grew: the scroll area sizes its content again now, before anything paints
        // the new cards squeezed into the old height.
        QEvent request(QEvent::LayoutRequest);
        // Sent, not posted: it takes effect before this call returns, and the event lives on the
        // stack, where the event queue could not take ownership of it.
        QCoreApplication::sendEvent(m_scroll, &request);
    }
}

// Counts cards that have left the placeholder stage, passing over entries whose card has been
// destroyed.
int RecipeEditorScreen::builtOptionCardCount() const
{
    int built = 0;
    for (const QPointer<QWidget> &card : m_lazyCards)
        if (card && static_cast<RecipeEditorLazyCard *>(card.data())->isBuilt())
            ++built;
    return built;
}

void RecipeEditorScreen::resizeEvent(QResizeEvent *event)
{
    AdaptiveAdminScaffold::resizeEvent(event);
    // The skeleton and the error page do not depend on the arrangement, and m_built describes no
    // form in those states.
    if (m_model->isLoading() || !m_model->loadError().isEmpty())
        return;
    // Rebuilds when the width crosses a threshold, not at every pixel. On a tablet, going from 700
    // to 690 changes nothing, while 675 leaves 643 inside the panel and puts the details fields on
    // separate lines.
    if (arrangementFor(contentWidth(), !AdaptiveAdminScaffold::isTablet(this)) != m_built)
        scheduleRebuild();
}

QWidget *RecipeEditorScreen::buildHeader(const Arrangement &arrangement)
{
    auto *card = new RecipeEditorPanel(AppColors::over(AppColors::brandYellow(), 0.07),
                                       AppColors::over(AppColors::brandYellow(), 0.30), 20);
    card->setObjectName(QStringLiteral("recipe-editor-header"));
    // The casts give both branches one type; the horizontal and vertical layout classes do not
    // convert to each other.
    QBoxLayout *outer = arrangement.headerOneRow ? static_cast<QBoxLayout *>(new QHBoxLayout(card))
                                                 : static_cast<QBoxLayout *>(new QVBoxLayout(card));
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(12);
    auto *main = new QHBoxLayout;
    main->setSpacing(14);
    main->addWidget(new InventoryIconBox(LineIcon::receipt, 52), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(recipeEditorLabel(QStringLiteral("ITEM RECIPE WORKSPACE"), 10.5, 900, AppColors::textMuted));
    QLabel *name = recipeEditorLabel(QString(), 19, 900, AppColors::textDark);
    name->setObjectName(QStringLiteral("recipe-editor-header-name"));
    const QString itemName = RecipeEditorModel::itemName(m_model->itemMap());
    // QLabel does not shorten text itself, so the name is cut here to the width less 320 for the
    // rest of the header, but at least 120: 700 leaves 380, and 358 leaves 120. The cut is made
    // once per rebuild, and the tooltip carries the full name.
    name->setText(name->fontMetrics().elidedText(itemName, Qt::ElideRight, std::max(120, contentWidth() - 320)));
    name->setToolTip(itemName);
    texts->addWidget(name);
    QLabel *category = recipeEditorLabel(RecipeEditorModel::categoryName(m_model->itemMap())
                                             + QStringLiteral(" \u2022 Ingredients are saved only for this item"),
                                         12.5, 500, AppColors::textSecondary, true);
    // Room for two lines and 2 spare pixels; with a line spacing of 17 that is 36. A very long
    // category name is clipped there and does not push the header taller.
    category->setMaximumHeight(category->fontMetrics().lineSpacing() * 2 + 2);
    texts->addWidget(category);
    main->addLayout(texts, 1);
    outer->addLayout(main, 1);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(8);
    auto *options = new InventoryBadge(recipeEditorPlural(int(m_model->referenceOptions().size()), QStringLiteral("option")), AppColors::accent());
    options->setObjectName(QStringLiteral("recipe-editor-option-count"));
    auto *ingredients = new InventoryBadge(recipeEditorPlural(int(m_model->components().size()), QStringLiteral("ingredient")), AppColors::accent());
    ingredients->setObjectName(QStringLiteral("recipe-editor-ingredient-count"));
    pills->addWidget(options);
    pills->addWidget(ingredients);
    // In the stacked form the pills have a line to themselves, and the stretch keeps them together
    // on the left.
    if (!arrangement.headerOneRow)
        pills->addStretch(1);
    outer->addLayout(pills);
    return card;
}

QWidget *RecipeEditorScreen::buildDetails(const Arrangement &arrangement)
{
    auto *card = new RecipeEditorPanel;
    card->setObjectName(QStringLiteral("recipe-editor-details"));
    auto *column = recipeEditorColumn(card, QMargins(16, 16, 16, 16), 14);
    column->addWidget(recipeEditorSectionTitle(LineIcon::receipt, QStringLiteral("Recipe details"),
                                               QStringLiteral("Name, yield, and inventory status for this item.")));
    RecipeEditorField name = recipeEditorField(QStringLiteral("Recipe name"), QString(), false);
    name.edit->setObjectName(QStringLiteral("recipe-editor-name"));
    name.edit->setMaxLength(160);
    // The field writes to the model on each edit. That is why a rebuild in the middle of typing
    // can create a new field and fill it from nameText() with nothing lost.
    recipeEditorBind(name.edit, m_model->nameText(), m_model, &RecipeEditorModel::nameTextChanged, &RecipeEditorModel::setNameText);
    RecipeEditorField yield = recipeEditorField(QStringLiteral("Yield quantity"), QString(), true);
    yield.edit->setObjectName(QStringLiteral("recipe-editor-yield"));
    recipeEditorBind(yield.edit, m_model->yieldText(), m_model, &RecipeEditorModel::yieldTextChanged, &RecipeEditorModel::setYieldText);
    if (arrangement.detailsOneRow) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(name.box, 2);
        row->addWidget(yield.box, 1);
        column->addLayout(row);
    } else {
        column->addWidget(name.box);
        column->addWidget(yield.box);
    }
    QPointer<RecipeEditorModel> model(m_model);
    const bool active = m_model->isActive();
    // Asks the model for the state at the time of the press instead of using the captured one, so
    // the row and the pill can share this callback and still flip the right way before a rebuild.
    auto flip = [model] {
        if (model)
            model->setActive(!model->isActive());
    };
    auto *activeRow = new RecipeEditorActiveRow(active, flip);
    activeRow->setObjectName(QStringLiteral("recipe-editor-active"));
    activeRow->setAccessibleName(QStringLiteral("Active recipe"));
    auto *row = new QHBoxLayout(activeRow);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::icon(LineIcon::checkCircle, QColor::fromRgba(active ? kRecipeEditorGreen : AppColors::textMuted), 22).pixmap(22, 22));
    row->addWidget(icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(recipeEditorLabel(QStringLiteral("Active recipe"), 14, 800, AppColors::textDark));
    texts->addWidget(recipeEditorLabel(QStringLiteral("Use this recipe for item-level stock calculations."), 12, 500, AppColors::textMuted, true));
    row->addLayout(texts, 1);
    auto *toggle = new ActiveTogglePill(active, flip);
    toggle->setObjectName(QStringLiteral("recipe-editor-active-toggle"));
    row->addWidget(toggle);
    column->addWidget(activeRow);
    return card;
}

// One editable line for a component, used for the base item, for options and for orphaned
// components. The fields are bound to the draft itself, not to the model, so each row edits its
// own component.
QWidget *RecipeEditorScreen::buildComponentRow(const Arrangement &arrangement, RecipeComponentDraft *component)
{
    auto *row = new RecipeEditorPanel(Qt::white, QColor::fromRgba(AppColors::borderLight), 12);
    row->setObjectName(QStringLiteral("recipe-component-row"));
    // The ingredient may be missing from the model's list. The row then shows a red placeholder
    // name but keeps its fields and the remove button, so the component can still be taken out.
    const std::optional<InventoryIngredient> ingredient = m_model->ingredient(component->ingredientId);
    const QString name = ingredient ? ingredient->name : QStringLiteral("Unavailable ingredient");
    auto *nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(1);
    QLabel *nameLabel = recipeEditorLabel(name, 13.5, 800, ingredient ? AppColors::textDark : kRecipeEditorRed);
    nameLabel->setObjectName(QStringLiteral("recipe-component-name"));
    nameColumn->addWidget(nameLabel);
    nameColumn->addWidget(recipeEditorLabel(QStringLiteral("Base unit \u2022 ") + component->unit, 11.5, 500, AppColors::textMuted));
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(10);
    nameRow->addWidget(new InventoryIconBox(LineIcon::inventory, 36), 0, Qt::AlignVCenter);
    nameRow->addLayout(nameColumn, 1);

    RecipeEditorField quantity = recipeEditorField(QStringLiteral("Quantity"), component->unit, true);
    quantity.edit->setObjectName(QStringLiteral("recipe-component-quantity"));
    recipeEditorBind(quantity.edit, component->quantityText(), component, &RecipeComponentDraft::quantityTextChanged,
                     &RecipeComponentDraft::setQuantityText);
    RecipeEditorField waste = recipeEditorField(QStringLiteral("Waste"), QStringLiteral("%"), true);
    waste.edit->setObjectName(QStringLiteral("recipe-component-waste"));
    recipeEditorBind(waste.edit, component->wasteText(), component, &RecipeComponentDraft::wasteTextChanged,
                     &RecipeComponentDraft::setWasteText);
    auto *remove = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(kRecipeEditorRed), 18), QStringLiteral("Remove ingredient"));
    remove->setObjectName(QStringLiteral("recipe-component-remove"));
    QPointer<RecipeEditorModel> model(m_model);
    QPointer<RecipeComponentDraft> target(component);
    // The draft is held weakly as well, since it may be deleted while the row is still on screen
    // waiting for the rebuild; a second press then does nothing.
    remove->setOnPressed([model, target] {
        if (model && target)
            model->removeComponent(target);
    });

    if (arrangement.ingredientOneRow) {
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 10, 8, 10);
        line->setSpacing(10);
        line->addLayout(nameRow, 2);
        auto *fields = new QHBoxLayout;
        fields->setSpacing(10);
        fields->addWidget(quantity.box, 1);
        fields->addWidget(waste.box, 1);
        line->addLayout(fields, 3);
        // Aligned to the bottom so the button stands level with the input boxes and not with the
        // captions above them.
        line->addWidget(remove, 0, Qt::AlignBottom);
    } else {
        auto *column = recipeEditorColumn(row, QMargins(12, 10, 8, 10), 8);
        // In the stacked form the button joins the name line, which leaves the whole second line
        // to the two fields.
        nameRow->addWidget(remove);
        column->addLayout(nameRow);
        auto *fields = new QHBoxLayout;
        fields->setSpacing(10);
        fields->addWidget(quantity.box, 1);
        fields->addWidget(waste.box, 1);
        column->addLayout(fields);
    }
    return row;
}

// Returns a null pointer when nothing is open for this scope, a short notice when the model has a
// message instead of a form, and otherwise the form. Callers also use null or not null to choose
// between "Add ingredient" and "Close", so a notice counts as open.
QWidget *RecipeEditorScreen::buildComposer(const Arrangement &arrangement, const QString &type, const std::optional<QString> &reference)
{
    const RecipeComposerView view = m_model->composer(type, reference);
    if (view.kind == RecipeComposerView::Kind::Nothing)
        return nullptr;
    if (view.kind == RecipeComposerView::Kind::Notice) {
        auto *notice = new InventoryInlineEmpty(view.notice);
        notice->setObjectName(QStringLiteral("recipe-composer-notice"));
        return notice;
    }
    auto *box = new RecipeEditorPanel(AppColors::over(AppColors::accent(), 0.05), AppColors::over(AppColors::accent(), 0.35), 14);
    box->setObjectName(QStringLiteral("recipe-composer"));
    auto *dropdownBox = new QWidget;
    auto *dropdownColumn = recipeEditorColumn(dropdownBox, QMargins(), 4);
    dropdownColumn->addWidget(recipeEditorLabel(QStringLiteral("Ingredient"), 11.5, 700, AppColors::textSecondary));
    auto *dropdown = new QComboBox;
    dropdown->setObjectName(QStringLiteral("recipe-composer-ingredient"));
    dropdown->setAccessibleName(QStringLiteral("Ingredient"));
    dropdown->setMinimumHeight(40);
    for (const InventoryIngredient &ingredient : view.available)
        dropdown->addItem(ingredient.name, ingredient.id);
    // findData gives -1 for an ingredient that is not among those available, and the first entry
    // is shown then. Setting the index in code does not emit activated, so the model is not called
    // from here.
    dropdown->setCurrentIndex(std::max(0, dropdown->findData(view.ingredientId)));
    QPointer<RecipeEditorModel> model(m_model);
    // activated fires for a choice made by the user, unlike currentIndexChanged, which would also
    // fire while the list is being filled. The raw dropdown pointer holds because the connection
    // ends with the dropdown.
    connect(dropdown, &QComboBox::activated, this, [model, dropdown](int index) {
        if (model)
            model->chooseComposerIngredient(dropdown->itemData(index).toString());
    });
    dropdownColumn->addWidget(dropdown);
    RecipeEditorField quantity = recipeEditorField(QStringLiteral("Quantity"), view.unit, true);
    quantity.edit->setObjectName(QStringLiteral("recipe-composer-quantity"));
    // The quantity and waste texts belong to the model and take no scope, so there is one pair for
    // whichever composer is open, and it outlasts the rebuilds.
    recipeEditorBind(quantity.edit, m_model->composerQuantityText(), m_model, &RecipeEditorModel::composerQuantityTextChanged,
                     &RecipeEditorModel::setComposerQuantityText);
    RecipeEditorField waste = recipeEditorField(QStringLiteral("Waste"), QStringLiteral("%"), true);
    waste.edit->setObjectName(QStringLiteral("recipe-composer-waste"));
    recipeEditorBind(waste.edit, m_model->composerWasteText(), m_model, &RecipeEditorModel::composerWasteTextChanged,
                     &RecipeEditorModel::setComposerWasteText);
    auto *cancel = new AppTextButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("recipe-composer-cancel"));
    cancel->setOnPressed([model] {
        if (model)
            model->closeComposer();
    });
    auto *add = new AppElevatedButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("recipe-composer-add"));
    add->setIcon(LineIcons::icon(LineIcon::add, Qt::black, 18));
    // The type and reference are captured by value: they are reference parameters of this
    // function, and the press comes long after it has returned.
    add->setOnPressed([model, type, reference] {
        if (model)
            model->addFromComposer(type, reference);
    });
    if (arrangement.composerOneRow) {
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(10);
        row->addWidget(dropdownBox, 2);
        row->addWidget(quantity.box, 1);
        row->addWidget(waste.box, 1);
        row->addWidget(cancel, 0, Qt::AlignBottom);
        row->addWidget(add, 0, Qt::AlignBottom);
    } else {
        auto *column = recipeEditorColumn(box, QMargins(12, 10, 12, 10), 10);
        column->addWidget(dropdownBox);
        auto *fields = new QHBoxLayout;
        fields->setSpacing(10);
        fields->addWidget(quantity.box, 1);
        fields->addWidget(waste.box, 1);
        column->addLayout(fields);
        auto *buttons = new QHBoxLayout;
        buttons->addStretch(1);
        buttons->addWidget(cancel);
        buttons->addWidget(add);
        column->addLayout(buttons);
    }
    return box;
}

// Lays out the rows already added, then the composer if it is open, then the button that opens it.
// An empty reference stands for a scope without an option, which is how the base item uses it.
QWidget *RecipeEditorScreen::buildScopeArea(const Arrangement &arrangement, const QString &type, const std::optional<QString> &reference)
{
    auto *area = new QWidget;
    auto *column = recipeEditorColumn(area, QMargins(), 8);
    for (RecipeComponentDraft *component : m_model->componentsFor(type, reference))
        column->addWidget(buildComponentRow(arrangement, component));
    QWidget *composer = buildComposer(arrangement, type, reference);
    if (composer)
        column->addWidget(composer);
    QPointer<RecipeEditorModel> model(m_model);
    AppOutlinedButton *add = recipeEditorAddButton(composer != nullptr, [model, type, reference] {
        if (model)
            model->openComposer(type, reference);
    });
    add->setObjectName(QStringLiteral("recipe-scope-add"));
    column->addWidget(add, 0, Qt::AlignLeft);
    return area;
}

// Runs when the lazy card is built, which may be well after the rebuild that placed it, and reads
// the model at that time. An option without a mapping gets a red border and its type icon; a
// mapped one gets a plain border and a green check.
QWidget *RecipeEditorScreen::buildOptionCard(const Arrangement &arrangement, const InventoryRecipeReferenceOption &option)
{
    const bool mapped = m_model->isMapped(option);
    auto *card = new RecipeEditorPanel(Qt::white, mapped ? QColor::fromRgba(AppColors::borderLight) : AppColors::over(QColor::fromRgba(kRecipeEditorRed), 0.55), 14);
    card->setObjectName(QStringLiteral("recipe-option-") + option.triggerReferenceId);
    auto *column = recipeEditorColumn(card, QMargins(14, 12, 14, 12), 10);
    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    auto *icon = new QLabel;
    icon->setPixmap(LineIcons::icon(mapped ? LineIcon::checkCircle : recipeEditorTypeIcon(option.triggerType),
                                    QColor::fromRgba(mapped ? kRecipeEditorGreen : AppColors::textMuted), 22)
                        .pixmap(22, 22));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addWidget(recipeEditorLabel(option.optionName, 14, 800, AppColors::textDark, true));
    if (!option.groupName.isEmpty())
        texts->addWidget(recipeEditorLabel(option.groupName, 11.5, 500, AppColors::textMuted));
    header->addLayout(texts, 1);
    // Passing true makes an option without ingredients read "Required", in contrast to the base
    // item, where the same badge reads "Optional".
    QWidget *badge = recipeEditorMappedBadge(int(m_model->componentsFor(option.triggerType, option.triggerReferenceId).size()), true);
    badge->setObjectName(QStringLiteral("recipe-option-badge"));
    header->addWidget(badge, 0, Qt::AlignTop);
    column->addLayout(header);
    for (RecipeComponentDraft *component : m_model->componentsFor(option.triggerType, option.triggerReferenceId))
        column->addWidget(buildComponentRow(arrangement, component));
    const QList<RecipeIngredientSuggestion> suggestions = m_model->suggestionsFor(option);
    if (!suggestions.isEmpty()) {
        column->addWidget(recipeEditorLabel(QStringLiteral("Suggested from sibling options"), 11.5, 700, AppColors::textMuted));
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(6, 6, chips);
        QPointer<RecipeEditorModel> model(m_model);
        for (const RecipeIngredientSuggestion &suggestion : suggestions) {
            // A suggestion may come without its component, and there is no ingredient to offer or
            // name in that case.
            if (!suggestion.component)
                continue;
            const std::optional<InventoryIngredient> ingredient = m_model->ingredient(suggestion.component->ingredientId);
            auto *chip = new AppOutlinedButton(QStringLiteral("Use ") + (ingredient ? ingredient->name : QStringLiteral("ingredient"))
                                               + QStringLiteral(" from ") + suggestion.optionName);
            chip->setObjectName(QStringLiteral("recipe-suggestion"));
            chip->setStyleSheet(QStringLiteral("QPushButton{color:%1;border:1px solid %2;border-radius:14px;padding:4px 12px;background:%3;}").arg(AppColors::css(AppColors::textBody), AppColors::css(AppColors::borderLight), AppColors::css(AppColors::surfaceSubtle)));
            // Kept as a copy for the press, when the option passed in by reference may no longer
            // exist.
            const InventoryRecipeReferenceOption target = option;
            chip->setOnPressed([model, target, suggestion] {
                if (model)
                    model->useSuggestion(target, suggestion);
            });
            flow->addWidget(chip);
        }
        column->addWidget(chips);
    }
    QWidget *composer = buildComposer(arrangement, option.triggerType, option.triggerReferenceId);
    if (composer)
        column->addWidget(composer);
    QPointer<RecipeEditorModel> model(m_model);
    const QString type = option.triggerType;
    // Wrapped in an optional because openComposer serves the base item too, which passes no
    // reference.
    const std::optional<QString> reference = option.triggerReferenceId;
    AppOutlinedButton *add = recipeEditorAddButton(composer != nullptr, [model, type, reference] {
        if (model)
            model->openComposer(type, reference);
    });
    add->setObjectName(QStringLiteral("recipe-option-add"));
    column->addWidget(add, 0, Qt::AlignLeft);
    return card;
}

// Places one option in the list without building its card. What it needs from the model is just
// enough to guess the height: the number of components and whether a composer is open.
QWidget *RecipeEditorScreen::lazyOptionCard(const Arrangement &arrangement, const InventoryRecipeReferenceOption &option)
{
    const int components = int(m_model->componentsFor(option.triggerType, option.triggerReferenceId).size());
    const bool composer = m_model->composer(option.triggerType, option.triggerReferenceId).kind != RecipeComposerView::Kind::Nothing;
    // What the card's height depends on, so a height seen before is reused for its place.
    const QString signature = option.triggerType + u'|' + option.triggerReferenceId + u'|' + QString::number(contentWidth()) + u'|'
        + QString::number(components) + (composer ? QStringLiteral("|c") : QString());
    // The estimate adds up margins, header, rows with their spacing, chips, composer and button.
    // Two one-line rows with no composer give 24 + 44 + 2 * 94 + 48 = 304; a card without
    // components gives 24 + 44 + 42 + 48 = 158. A wrong guess costs a shift in the scroll range
    // until the card is built, and its measured height replaces the guess at the next rebuild.
    const int rowHeight = arrangement.ingredientOneRow ? 84 : 130;
    // Without components a card usually offers its siblings' ingredients on a row of chips.
    const int estimate = 24 + 44 + components * (rowHeight + 10) + (components == 0 ? 42 : 0) + (composer ? 150 : 0) + 48;
    // The card holds its callbacks longer than this call lasts. If the screen is gone the factory
    // still returns an empty widget, because build() adds and shows the result without testing it.
    QPointer<RecipeEditorScreen> self(this);
    auto *card = new RecipeEditorLazyCard(
        option.optionName, signature, m_cardHeights.value(signature, estimate),
        [self, arrangement, option]() -> QWidget * { return self ? self->buildOptionCard(arrangement, option) : new QWidget; },
        [self](const QString &key, int height) {
            if (self)
                self->m_cardHeights.insert(key, height);
        });
    card->setObjectName(QStringLiteral("recipe-option-slot-") + option.triggerReferenceId);
    // Appended in the order the cards appear from top to bottom, which buildVisibleCards relies on
    // to stop early.
    m_lazyCards.append(card);
    return card;
}

QWidget *RecipeEditorScreen::buildTabs(const Arrangement &arrangement)
{
    auto *row = new QWidget;
    auto *layout = kitRowLayout(row, 8);
    QPointer<RecipeEditorModel> model(m_model);
    for (const QString &type : {QStringLiteral("VARIATION"), QStringLiteral("ADD_ON"), QStringLiteral("UPGRADE")}) {
        auto *tab = new RecipeEditorTab(type, m_model->optionCountOfType(type), m_model->selectedType() == type);
        tab->setObjectName(QStringLiteral("recipe-editor-tab-") + type);
        connect(tab, &QAbstractButton::clicked, this, [model, type] {
            if (model)
                model->selectType(type);
        });
        // Wide panels split the row evenly among the tabs. Narrower ones give each tab 176, which
        // makes 3 * 176 + 2 * 8 = 544 for the row, and wrap it in a scroll area; a phone with 326
        // inside the panel has to scroll sideways.
        if (arrangement.tabsShareRow)
            layout->addWidget(tab, 1);
        else {
            tab->setFixedWidth(176);
            layout->addWidget(tab);
        }
    }
    if (arrangement.tabsShareRow)
        return row;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("recipe-editor-tabs-scroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The row takes its size from its hint at this point, because the scroll area is not set to
    // resize it, so the tabs have to be in the layout already.
    scroll->setWidget(row);
    // setWidget turns the background fill on, so switching it off has to come afterwards.
    row->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    // The 12 extra leave room for the horizontal scroll bar: a row 46 high gets an area of 58.
    scroll->setFixedHeight(row->sizeHint().height() + 12);
    return scroll;
}

// Builds the ingredient part from top to bottom: coverage, base item, orphaned components, type
// tabs, and the options of the selected type. Options of the other types are not placed at all
// until their tab is chosen.
QWidget *RecipeEditorScreen::buildConfiguration(const Arrangement &arrangement)
{
    auto *card = new RecipeEditorPanel;
    card->setObjectName(QStringLiteral("recipe-editor-configuration"));
    auto *column = recipeEditorColumn(card, QMargins(16, 16, 16, 16), 14);
    const int mapped = m_model->mappedOptionCount();
    const int total = int(m_model->referenceOptions().size());
    // The badge is green when every option is mapped, and that includes an item without options,
    // which reads "0/0 mapped".
    auto *coverage = new InventoryBadge(QString::number(mapped) + u'/' + QString::number(total) + QStringLiteral(" mapped"),
                                        QColor::fromRgba(mapped == total ? kRecipeEditorGreen : kRecipeEditorRed));
    coverage->setObjectName(QStringLiteral("recipe-editor-coverage"));
    column->addWidget(recipeEditorSectionTitle(LineIcon::tune, QStringLiteral("Item configuration"),
                                               QStringLiteral("Add ingredients directly inside every option."), coverage));

    // Base item.
    auto *scope = new RecipeEditorPanel(AppColors::of(AppColors::surfaceSubtle), QColor::fromRgba(AppColors::borderLight), 14);
    scope->setObjectName(QStringLiteral("recipe-editor-base"));
    auto *scopeColumn = recipeEditorColumn(scope, QMargins(14, 12, 14, 12), 10);
    // An empty optional marks the base item, which has no option to refer to; the same value is
    // used for counting its components and for its rows.
    const std::optional<QString> none;
    scopeColumn->addWidget(recipeEditorSectionTitle(LineIcon::cutlery, QStringLiteral("Base item ingredients"),
                                                    QStringLiteral("Always consumed whenever this item is ordered."),
                                                    recipeEditorMappedBadge(int(m_model->componentsFor(QStringLiteral("BASE_ITEM"), none).size()), false)));
    scopeColumn->addWidget(buildScopeArea(arrangement, QStringLiteral("BASE_ITEM"), none));
    column->addWidget(scope);

    // These components match no current option, so no option card would list them. Showing them
    // here, whichever tab is selected, gives the user a way to remove them.
    const QList<RecipeComponentDraft *> orphaned = m_model->orphanedComponents();
    if (!orphaned.isEmpty()) {
        auto *orphanCard = new RecipeEditorPanel(AppColors::over(QColor::fromRgba(kRecipeEditorRed), 0.06),
                                                 AppColors::over(QColor::fromRgba(kRecipeEditorRed), 0.35), 14);
        orphanCard->setObjectName(QStringLiteral("recipe-editor-orphaned"));
        auto *orphanColumn = recipeEditorColumn(orphanCard, QMargins(14, 12, 14, 12), 8);
        auto *head = new QHBoxLayout;
        auto *icon = new QLabel;
        icon->setPixmap(LineIcons::icon(LineIcon::warning, QColor::fromRgba(kRecipeEditorRed), 22).pixmap(22, 22));
        head->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->addWidget(recipeEditorLabel(QStringLiteral("Recipe relations need attention"), 14, 800, kRecipeEditorRed));
        texts->addWidget(recipeEditorLabel(QStringLiteral("These ingredients reference menu options that no longer belong to this item. Remove them, then add ingredients under the current variation or add-on options."),
                                           12, 500, AppColors::textSecondary, true));
        head->addLayout(texts, 1);
        head->addWidget(recipeEditorMappedBadge(int(orphaned.size()), true), 0, Qt::AlignTop);
        orphanColumn->addLayout(head);
        for (RecipeComponentDraft *component : orphaned) {
            // Names the stored reference, as there is no option left to take a name from. A
            // reference that is absent or empty reads "missing option".
            orphanColumn->addWidget(recipeEditorLabel(recipeEditorHumanTrigger(component->triggerType) + QStringLiteral(" \u2022 ")
                                                          + (component->triggerReferenceId && !component->triggerReferenceId->isEmpty()
                                                                 ? *component->triggerReferenceId
                                                                 : QStringLiteral("missing option")),
                                                      11.5, 700, kRecipeEditorRed));
            orphanColumn->addWidget(buildComponentRow(arrangement, component));
        }
        column->addWidget(orphanCard);
    }

    column->addWidget(buildTabs(arrangement));

    const QString type = m_model->selectedType();
    const QString section = RecipeEditorModel::sectionName(type);
    const int count = m_model->optionCountOfType(type);
    auto *pill = new InventoryBadge(recipeEditorPlural(count, QStringLiteral("option")), AppColors::accent());
    pill->setObjectName(QStringLiteral("recipe-editor-type-count"));
    column->addWidget(recipeEditorSectionTitle(recipeEditorTypeIcon(type), section, recipeEditorDescription(type), pill));
    // Leaves early with a message when the type has no options, so no placeholders are listed and
    // the card passes have nothing to do.
    if (count == 0) {
        auto *empty = new RecipeEditorPanel(AppColors::of(AppColors::surfaceSubtle), QColor::fromRgba(AppColors::borderLight), 14);
        empty->setObjectName(QStringLiteral("recipe-editor-type-empty"));
        auto *emptyColumn = recipeEditorColumn(empty, QMargins(16, 18, 16, 18), 4);
        const QString lower = section.toLower();
        QLabel *title = recipeEditorLabel(QStringLiteral("No ") + lower, 14, 800, AppColors::textDark);
        title->setAlignment(Qt::AlignCenter);
        QLabel *text = recipeEditorLabel(QStringLiteral("This menu item does not have any ") + lower + QStringLiteral(" configured."), 12.5, 500, AppColors::textMuted, true);
        text->setObjectName(QStringLiteral("recipe-editor-type-empty-text"));
        text->setAlignment(Qt::AlignCenter);
        emptyColumn->addWidget(title);
        emptyColumn->addWidget(text);
        column->addWidget(empty);
        return card;
    }
    for (const RecipeOptionGroup &group : m_model->groupsOfSelectedType()) {
        auto *groupBox = new QWidget;
        groupBox->setObjectName(QStringLiteral("recipe-option-group"));
        auto *groupColumn = recipeEditorColumn(groupBox, QMargins(), 8);
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        auto *icon = new QLabel;
        kitAccentPixmap(icon, recipeEditorTypeIcon(type), 18);
        head->addWidget(icon);
        head->addWidget(recipeEditorLabel(group.title, 14, 900, AppColors::textDark), 1);
        // Counts within this group alone, such as "2/5 mapped", and turns green when the two
        // numbers meet. An unfinished group is grey here; the red marking is left to the option
        // cards and the coverage badge.
        head->addWidget(recipeEditorLabel(QString::number(group.mappedCount) + u'/' + QString::number(group.options.size()) + QStringLiteral(" mapped"),
                                          12, 700, group.mappedCount == group.options.size() ? kRecipeEditorGreen : AppColors::textMuted));
        groupColumn->addLayout(head);
        // Each call also appends to the lazy card list, so walking groups and options in display
        // order is what keeps that list sorted by position.
        for (const InventoryRecipeReferenceOption &option : group.options)
            groupColumn->addWidget(lazyOptionCard(arrangement, option));
        column->addWidget(groupBox);
    }
    return card;
}
