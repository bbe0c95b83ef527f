/*
 * Shows a settings panel whose button opens the exports page. Its visibility is checked on
 * construction, on session changes and whenever it is shown. Its measurements come from two
 * separate widths: the window's width picks the size class, and the card's own width picks row or
 * column. Both feed one arranging step that runs on construction, show and resize, and does
 * nothing when neither result has changed.
 */
#include "screens/data_exports/data_exports_settings_card.h"

#include "screens/data_exports_screen.h"
#include "services/admin_session.h"
#include "services/catalog_transfer_service.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "theme/form_factor.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/app_nav.h"
#include "widgets/line_icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>

#include <algorithm>

namespace {

// Keeps the divisor positive: a factor of zero or below counts as 1.
double exportsCardTextScale()
{
    const double scale = AppTypography::textScaleFactor();
    return scale > 0 ? scale : 1;
}

// A rounded tile with the zipped-folder glyph; its size follows the card's size class.
class ExportsCardTile : public QWidget
{
public:
    ExportsCardTile() { setFixedSize(44, 44); }

protected:
    // The glyph inset is a quarter of the current width, so the picture follows the tile: 44 px
    // leaves a 22 px glyph, 40 px a 20 px one. Colours are read on each paint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::feedbackIconBg());
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const double inset = width() * 0.25;
        LineIcons::paint(p, LineIcon::fileMove, QRectF(rect()).adjusted(inset, inset, -inset, -inset), AppColors::accent());
    }
};

// Finishes only when the pushed page's task does, which is what keeps the awaiting button
// occupied. The page's result is dropped.
QCoro::Task<void> exportsCardOpen(QWidget *context)
{
    QCoro::Task<std::optional<QVariant>> push = AppNav::pushWithTransition(context, new DataExportsScreen);
    co_await std::move(push);
}

} // namespace

// Both limits are inclusive and tested from the largest down, so 1120 is wide and 1119 is medium.
DataExportsSettingsCard::SizeClass DataExportsSettingsCard::sizeClassFor(double windowWidth)
{
    if (windowWidth >= 1120)
        return SizeClass::wide;
    if (windowWidth >= 720)
        return SizeClass::medium;
    return SizeClass::narrow;
}

// A scale of 2.5 on a narrow window gives 46 × 2 = 92, and a scale of 0.8 still gives 46.
double DataExportsSettingsCard::buttonHeight(SizeClass sizeClass, double textScale)
{
    const double base = sizeClass == SizeClass::narrow ? 46 : sizeClass == SizeClass::medium ? 40
                                                                                             : 38;
    return base * std::clamp(textScale, 1.0, 2.0);
}

// At a text scale of 1.2 the row needs 516 px of card width.
bool DataExportsSettingsCard::isRow(double width, double textScale)
{
    return width / (textScale > 0 ? textScale : 1) >= 430;
}

DataExportsSettingsCard::DataExportsSettingsCard(QWidget *parent)
    : KitPanel(KitPanel::defaultRadius, parent)
{
    setObjectName(QStringLiteral("settings-data-exports"));
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    auto *head = new QHBoxLayout;
    m_tile = new ExportsCardTile;
    head->addWidget(m_tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new QLabel(QStringLiteral("Data exports"));
    m_title->setTextFormat(Qt::PlainText);
    m_text = new QLabel(QStringLiteral("Download menu, orders and customers. Manage your available files."));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(AppColors::textMuted));
    m_text->setPalette(pal);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    head->addLayout(texts, 1);
    m_layout->addLayout(head, 1);
    m_button = new AppElevatedButton(QStringLiteral("Open exports"));
    m_button->setObjectName(QStringLiteral("settings-open-exports"));
    m_button->setIcon(LineIcons::icon(LineIcon::arrowRight, QColor::fromRgba(AppColors::textDark), 18));
    // The button holds the page's action lock until the exports page closes.
    m_button->setOnPressedAsync([this]() -> QCoro::Task<void> { return exportsCardOpen(this); });
    m_layout->addWidget(m_button);
    connect(&AdminSession::instance(), &AdminSession::sessionChanged, this, &DataExportsSettingsCard::followAccess);
    // These two calls come last because arrange() works on the tile, labels and button created
    // above.
    followAccess();
    arrange();
}

void DataExportsSettingsCard::followAccess()
{
    setVisible(CatalogTransferService::allowed());
}

void DataExportsSettingsCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show() from outside is undone here when the session has no access, because followAccess()
    // hides the card again.
    followAccess();
    // The card may have been built before it was placed in its window, so the window width is
    // measured again.
    arrange();
}

void DataExportsSettingsCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void DataExportsSettingsCard::arrange()
{
    // The window and the card are measured separately, so a wide window can still hold a stacked
    // card when its column is narrow.
    const SizeClass sizeClass = sizeClassFor(FormFactorRules::windowSize(this).width());
    const double scale = exportsCardTextScale();
    const bool row = isRow(width(), scale);
    // m_arranged lets the first call through. A narrow, stacked card equals the initial field
    // values and would otherwise never be given its fonts, margins or button height.
    if (m_arranged && sizeClass == m_sizeClass && row == m_row)
        return;
    m_arranged = true;
    m_sizeClass = sizeClass;
    m_row = row;
    // The tile, texts and spacing shrink a little from narrow to wide.
    const int step = sizeClass == SizeClass::narrow ? 0 : sizeClass == SizeClass::medium ? 1
                                                                                         : 2;
    // From narrow to wide the tile goes 44, 42, 40 px, the title 16.5, 16, 15.5 and the padding
    // 18, 16, 14.
    m_tile->setFixedSize(44 - 2 * step, 44 - 2 * step);
    AppTypography::apply(m_title, 16.5 - 0.5 * step, 900);
    AppTypography::apply(m_text, 13 - 0.25 * step, 600);
    const int pad = 18 - 2 * step;
    m_layout->setContentsMargins(pad, pad, pad, pad);
    m_layout->setSpacing(14 - step);
    m_button->setFixedHeight(int(std::lround(buttonHeight(sizeClass, scale))));
    m_layout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (row) {
        m_button->setMinimumWidth(190);
        m_button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    } else {
        // The 190 px minimum of the row arrangement has to be cleared, and the expanding policy
        // lets the stacked button fill the card's width.
        m_button->setMinimumWidth(0);
        m_button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
}
