/*
 * Shows a list of options in a bottom sheet and hands the picked id back to an awaiting caller.
 * The query goes through the filter to the list model, which turns the remaining options into rows
 * with headings; the delegate asks the model's roles what to paint and how tall a row is. A tap
 * runs back through pickRow(), which stores the id as the sheet's value and accepts. show() ties
 * this together: it opens the sheet, waits for it to finish and returns the value, or nothing if
 * it was not accepted.
 */
#include "screens/promotions/banner_option_sheet.h"

#include "navigation/app_navigator.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"
#include "widgets/menu_subcategory_heading.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>

#include <memory>

namespace {

constexpr int kBannerSheetRowGap = 8;
// Heights of the painted box alone; sizeHint() adds the gap to the two option heights but not to
// the heading's.
constexpr int kBannerSheetRowHeight = 48;
constexpr int kBannerSheetDisabledHeight = 64;
constexpr int kBannerSheetHeadingHeight = 34;

} // namespace

BannerOptionListModel::BannerOptionListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

// Replaces options, rows and selection together. Each option row refers to its option by position
// in m_shown, so m_rows has to be worked out again whenever m_shown changes, and only after the
// move.
void BannerOptionListModel::setShown(QList<BannerActionOption> shown, std::optional<QString> selectedId)
{
    // The reset brackets all three assignments, so a view never reads new rows against old
    // options.
    beginResetModel();
    m_shown = std::move(shown);
    m_rows = promotions::sheetRows(m_shown);
    m_selected = std::move(selectedId);
    endResetModel();
}

int BannerOptionListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent has no children, as Qt expects of list models.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BannerOptionListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const BannerSheetRow &row = m_rows.at(index.row());
    // Answered before the split because callers ask it of both kinds of row; the other roles
    // depend on its result.
    if (role == headingRole)
        return row.heading;
    if (row.heading) {
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return row.text;
        if (role == countRole)
            return row.count;
        return {};
    }
    // Reached by option rows alone, so row.option is a valid position in m_shown here; heading
    // rows have returned above.
    const BannerActionOption &option = m_shown.at(row.option);
    switch (role) {
    case Qt::DisplayRole:
        return option.label;
    case Qt::AccessibleTextRole:
        // A disabled option is read out with its description on a second line, matching the two
        // lines the delegate paints for it.
        return option.enabled ? option.label : option.label + u'\n' + option.description;
    case enabledRole:
        return option.enabled;
    case selectedRole:
        // With no selected id at all this is false for each option, even one whose id is empty.
        return m_selected && *m_selected == option.id;
    case descriptionRole:
        return option.description;
    case idRole:
        return option.id;
    default:
        return {};
    }
}

Qt::ItemFlags BannerOptionListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    const BannerSheetRow &row = m_rows.at(index.row());
    // Headings and disabled options get no flags, so the view treats them as neither enabled nor
    // selectable. The heading test comes first because a heading has no option to look up.
    if (row.heading || !m_shown.at(row.option).enabled)
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QSize BannerOptionDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    Q_UNUSED(option);
    // Rows take the view's width; none asks for more.
    const int width = 0;
    if (index.data(BannerOptionListModel::headingRole).toBool())
        return {width, kBannerSheetHeadingHeight};
    const bool enabled = index.data(BannerOptionListModel::enabledRole).toBool();
    // An enabled row asks for 48 + 8 = 56 pixels, a disabled one for 64 + 8 = 72. The extra 8 is
    // left unpainted by paint() and separates the boxes.
    return {width, (enabled ? kBannerSheetRowHeight : kBannerSheetDisabledHeight) + kBannerSheetRowGap};
}

void BannerOptionDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QFont font = option.font;
    if (index.data(BannerOptionListModel::headingRole).toBool()) {
        const QRectF box = QRectF(option.rect).adjusted(4, 0, -4, 0);
        LineIcons::paint(*painter, LineIcon::tree, QRectF(box.left(), box.center().y() - 8, 16, 16), AppColors::accent());
        font.setWeight(QFont::Bold);
        painter->setFont(font);
        painter->setPen(QColor::fromRgba(AppColors::textDark));
        const QString count = MenuSubcategoryHeading::countText(index.data(BannerOptionListModel::countRole).toInt());
        // The count is measured first and its width, plus 8 pixels of air, taken from the name's
        // box, so a long name is elided before it reaches the count. In a 292-pixel box with a
        // count 20 wide the name gets 292 - 24 - 28 = 240.
        const int countWidth = QFontMetrics(font).horizontalAdvance(count) + 8;
        const QRectF nameBox(box.left() + 24, box.top(), box.width() - 24 - countWidth, box.height());
        painter->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(index.data().toString(), Qt::ElideRight, int(nameBox.width())));
        font.setWeight(QFont::DemiBold);
        painter->setFont(font);
        painter->setPen(QColor::fromRgba(AppColors::textMuted));
        painter->drawText(box, Qt::AlignVCenter | Qt::AlignRight, count);
        painter->restore();
        return;
    }
    const bool enabled = index.data(BannerOptionListModel::enabledRole).toBool();
    const bool selected = index.data(BannerOptionListModel::selectedRole).toBool();
    // The half pixel on each side keeps the outline inside the row, and the bottom also gives up
    // the row gap: a 56-pixel row paints a 47-pixel box.
    const QRectF box = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5 - kBannerSheetRowGap);
    painter->setPen(QPen(selected ? AppColors::accent() : QColor::fromRgba(AppColors::borderLight), selected ? 1.5 : 1));
    painter->setBrush(selected ? AppColors::selectedBg() : QColor(Qt::white));
    painter->drawRoundedRect(box, 12, 12);
    // The check of a selected row starts 32 pixels from the box's right edge, so 40 reserved
    // pixels leave 8 between text and check.
    QRectF text = box.adjusted(14, 0, selected ? -40 : -14, 0);
    font.setWeight(QFont::DemiBold);
    painter->setFont(font);
    painter->setPen(QColor::fromRgba(enabled ? AppColors::textDark : AppColors::textMuted));
    const QFontMetrics metrics(font);
    if (enabled) {
        painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                          metrics.elidedText(index.data().toString(), Qt::ElideRight, int(text.width())));
    } else {
        // Two lines placed by hand: 10 pixels down, one line height, a gap of 4, then the
        // description. With a 17-pixel line the second one starts at 31.
        const QRectF top(text.left(), text.top() + 10, text.width(), metrics.height());
        painter->drawText(top, Qt::AlignLeft, metrics.elidedText(index.data().toString(), Qt::ElideRight, int(text.width())));
        font.setWeight(QFont::Normal);
        painter->setFont(font);
        const QRectF bottom(text.left(), top.bottom() + 4, text.width(), metrics.height());
        painter->drawText(bottom, Qt::AlignLeft,
                          QFontMetrics(font).elidedText(index.data(BannerOptionListModel::descriptionRole).toString(),
                                                        Qt::ElideRight, int(text.width())));
    }
    if (selected)
        LineIcons::paint(*painter, LineIcon::checkCircle, QRectF(box.right() - 32, box.center().y() - 10, 20, 20),
                         AppColors::of(AppColors::success));
    painter->restore();
}

// The base class is initialised before m_request, so request.enableSearch is still readable there
// although request is moved from afterwards. The filter is built from m_request, not from the
// emptied parameter, and so relies on m_request being declared before m_filter.
BannerOptionSheet::BannerOptionSheet(BannerOptionSheetRequest request, QWidget *parent)
    : AppBottomSheet(request.enableSearch ? 0.82 : 0.72, parent), m_request(std::move(request)),
      m_filter(m_request.options, m_request.prioritizeItemMatches)
{
    setObjectName(QStringLiteral("banner-option-sheet"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 12);
    column->setSpacing(10);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(m_request.title);
    title->setObjectName(QStringLiteral("banner-option-title"));
    title->setTextFormat(Qt::PlainText);
    AppTypography::apply(title, 17, 900);
    titleRow->addWidget(title, 1);
    auto *close = new AppIconButton(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textDark), 20),
                                    QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("banner-option-close"));
    close->setOnPressed([this] { reject(); });
    titleRow->addWidget(close);
    column->addLayout(titleRow);
    if (m_request.enableSearch) {
        m_search = new QLineEdit;
        m_search->setObjectName(QStringLiteral("banner-option-search"));
        m_search->setPlaceholderText(m_request.searchHint);
        m_search->setAccessibleName(m_request.searchHint);
        m_search->setClearButtonEnabled(true);
        m_search->addAction(LineIcons::icon(LineIcon::search, QColor::fromRgba(AppColors::textMuted), 18),
                            QLineEdit::LeadingPosition);
        m_search->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
        m_search->setMinimumHeight(42);
        connect(m_search, &QLineEdit::textChanged, this, &BannerOptionSheet::setQuery);
        column->addWidget(m_search);
    }
    m_model = new BannerOptionListModel(this);
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("banner-option-list"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new BannerOptionDelegate(m_list));
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The view keeps no selection of its own; the highlighted row comes from selectedRole, that
    // is, from the id in the request.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    m_list->viewport()->setAutoFillBackground(false);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex &index) { pickRow(index.row()); });
    connect(m_list, &QListView::activated, this, [this](const QModelIndex &index) { pickRow(index.row()); });
    column->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("No results found."));
    m_empty->setObjectName(QStringLiteral("banner-option-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    AppTypography::apply(m_empty, 14, 600);
    column->addWidget(m_empty, 1);
    setContent(content);
    // Fills the list for the first time. It has to come last, since setQuery() uses the model, the
    // list and the empty label.
    setQuery(QString());
}

void BannerOptionSheet::setQuery(const QString &query)
{
    // Without a search field the query is ignored, so a call to setQuery() from outside cannot
    // hide options the user has no means to bring back.
    const QList<BannerActionOption> shown = m_filter.filter(m_request.enableSearch ? query : QString());
    m_model->setShown(shown, m_request.selectedId);
    m_list->setVisible(!shown.isEmpty());
    m_empty->setVisible(shown.isEmpty());
}

void BannerOptionSheet::pickRow(int row)
{
    // The method is public and takes any number, so it checks range, heading and enabled state
    // itself instead of relying on the view to honour flags().
    if (row < 0 || row >= m_model->rows().size())
        return;
    const BannerSheetRow &line = m_model->rows().at(row);
    if (line.heading)
        return;
    const BannerActionOption &option = m_model->shown().at(line.option);
    if (!option.enabled)
        return;
    // The value has to be set before accept(), because show() reads it when the sheet finishes.
    setValue(option.id);
    accept();
}

QCoro::Task<std::optional<QString>> BannerOptionSheet::show(QWidget *context, BannerOptionSheetRequest request)
{
    auto *sheet = new BannerOptionSheet(std::move(request), context ? context->window() : nullptr);
    // A sheet that did not open will never finish, so it is deleted here and the caller gets the
    // same answer as for a dismissal.
    if (!sheet->open(context ? AppNavigator::of(context) : nullptr)) {
        delete sheet;
        co_return std::nullopt;
    }
    // Read when it closes: the sheet may be gone by the time the caller resumes.
    auto picked = std::make_shared<std::optional<QString>>();
    // Connected before the wait starts. The result lives in shared storage held by both the
    // handler and this coroutine, and stays empty for any outcome but Accepted.
    connect(sheet, &AppDialog::finished, sheet, [sheet, picked](int result) {
        if (result == AppDialog::Accepted)
            *picked = sheet->value().toString();
    });
    if (sheet->searchField())
        sheet->searchField()->setFocus();
    QCoro::Task<int> finishing = sheet->awaitFinished();
    co_await std::move(finishing);
    co_return std::optional<QString>(*picked);
}
