/*
 * Shows the usage figures of one offer in a dialog that loads them when it is first shown.
 * OfferUsageDialog supplies the frame and puts an OfferUsageBody into a scroll area. The body
 * displays a loading view, awaits its loader in run() and replaces that view with rows, a note
 * that nothing was recorded, or an error view that can start the request again. Each request
 * carries a generation number, so an answer that is no longer current is dropped. offerUsageRows
 * turns the loaded JSON object into the label and value pairs.
 */
#include "screens/promotional_offers/offer_usage_dialog.h"

#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "utils/async/detached.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/kit/kit_box.h"
#include "widgets/kit/kit_filled_box.h"
#include "widgets/kit/kit_text.h"
#include "widgets/line_icons.h"
#include "widgets/marketing/marketing_loading.h"
#include "widgets/kit/kit_accent_icon.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QToolButton>

namespace {

// A light grey rounded row: the label left, the value right in bold.
class UsageRowView : public KitFilledBox
{
public:
    UsageRowView(const OfferUsageRow &row)
        : KitFilledBox(AppColors::of(AppColors::placeholderFill), 12)
    {
        setObjectName(QStringLiteral("usage-row"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(14, 10, 14, 10);
        auto *label = new QLabel(row.label);
        AppTypography::apply(label, 13, 700);
        kitSetTextColor(label, AppColors::of(AppColors::textSecondary));
        auto *value = new QLabel(row.value);
        value->setObjectName(QStringLiteral("usage-value"));
        // Plain text keeps markup characters in a value visible as they are instead of having them
        // interpreted.
        value->setTextFormat(Qt::PlainText);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        AppTypography::apply(value, 13.5, 900);
        kitSetTextColor(value, AppColors::of(AppColors::textDark));
        layout->addWidget(label);
        // The value takes the spare width, so its right alignment puts it at the row's edge.
        layout->addWidget(value, 1);
    }
};

} // namespace

// Rows follow the order of the key list, not that of the object. An absent key gives no row, a
// null gives "-", and nested objects or arrays appear as JSON text. Keys outside the list are
// ignored, so an object with only such keys yields an empty list, which the body shows as no
// usage.
QList<OfferUsageRow> offerUsageRows(const bj::object &usage)
{
    static const QList<QPair<const char *, QString>> keys{
        {"totalRedemptions", QStringLiteral("Total Redemptions")},
        {"totalDiscountMinor", QStringLiteral("Total Discount Minor")},
        {"uniqueCustomers", QStringLiteral("Unique Customers")},
        {"firstUsedAt", QStringLiteral("First Used At")},
        {"lastUsedAt", QStringLiteral("Last Used At")},
    };
    QList<OfferUsageRow> rows;
    for (const auto &key : keys) {
        const bj::value *value = usage.if_contains(key.first);
        if (!value)
            continue;
        if (value->is_null()) {
            rows.append({key.second, QStringLiteral("-")});
        } else if (value->is_object() || value->is_array()) {
            rows.append({key.second, QString::fromUtf8(writeJson(*value))});
        } else {
            rows.append({key.second, jsonTextForm(*value)});
        }
    }
    return rows;
}

// Stores the loader without calling it; the request waits for showEvent.
OfferUsageBody::OfferUsageBody(Loader loader, QWidget *parent)
    : QWidget(parent), m_loader(std::move(loader)), m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

void OfferUsageBody::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first showing fetches; later repaints and resizes show what came.
    if (!m_started) {
        // Set before the request starts, so hiding and showing the body again does not load twice.
        m_started = true;
        startRequest();
    }
}

// Keeps one content widget at a time. Deleting the old one also takes it out of the layout, and
// adding the new one makes it a child of the body.
void OfferUsageBody::showContent(QWidget *content)
{
    delete m_content;
    m_content = content;
    m_layout->addWidget(content);
}

// Entry point for the first load and for a retry. Raising m_generation makes earlier runs stale:
// if a run holds 4 and another request starts, the current number is 5 and the answer to 4 is
// ignored.
void OfferUsageBody::startRequest()
{
    ++m_requests;
    const quint64 generation = ++m_generation;
    showContent(new MarketingLoading(QStringLiteral("Loading offer usage"), marketingCardSkeleton(true)));
    runDetached(run(generation), "offer usage");
}

QCoro::Task<void> OfferUsageBody::run(quint64 generation)
{
    // The body can be destroyed while the loader is awaited, and this guarded pointer then becomes
    // null.
    QPointer<OfferUsageBody> self(this);
    std::optional<bj::object> usage;
    try {
        QCoro::Task<bj::object> load = m_loader();
        usage = co_await std::move(load);
    } catch (...) {
        // An exception from calling the loader or from awaiting it ends here as a missing result,
        // which leads to the error view.
        usage.reset();
    }
    // The pointer is tested first because m_generation is a member and may be read only while the
    // body exists.
    if (!self || generation != m_generation)
        co_return;
    if (!usage) {
        showContent(new MarketingLoadError(QStringLiteral("Could not load usage"), QString(), [this] { startRequest(); }));
        co_return;
    }
    const QList<OfferUsageRow> rows = offerUsageRows(*usage);
    auto *content = new QWidget;
    auto *column = kitColumnLayout(content, 8);
    // An answer without known figures is a success, so it gets its own note and not the error
    // view.
    if (rows.isEmpty()) {
        auto *empty = new QLabel(QStringLiteral("No usage has been recorded yet."));
        empty->setObjectName(QStringLiteral("usage-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(90);
        empty->setStyleSheet(QStringLiteral("background: %1; border-radius: 14px;").arg(AppColors::css(AppColors::placeholderFill)));
        AppTypography::apply(empty, 13, 700);
        kitSetTextColor(empty, AppColors::of(AppColors::textMuted));
        column->addWidget(empty);
    }
    for (const OfferUsageRow &row : rows)
        column->addWidget(new UsageRowView(row));
    // Takes up spare height, so that a few rows stay together at the top.
    column->addStretch(1);
    showContent(content);
}

OfferUsageDialog::OfferUsageDialog(const QString &offerName, OfferUsageBody::Loader loader, QWidget *parent)
    : AppDialog(parent)
{
    setObjectName(QStringLiteral("offer-usage-dialog"));
    setWidthOptions({.phoneMaxWidth = 520, .tabletMaxWidth = 560, .desktopMaxWidth = 620});
    // The height is capped while only the middle part scrolls, so the title and the Close button
    // stay in view with long content.
    setMaximumHeight(560);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(14);

    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(kitAccentIconView(LineIcon::analytics, 28));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *title = new QLabel(QStringLiteral("Offer usage"));
    AppTypography::apply(title, 17, 900);
    auto *name = new QLabel;
    name->setTextFormat(Qt::PlainText);
    AppTypography::apply(name, 13, 700);
    kitSetTextColor(name, AppColors::of(AppColors::textMuted));
    // The font is applied before this line because the name is measured with it; names wider than
    // 380 px end in an ellipsis.
    name->setText(QFontMetrics(name->font()).elidedText(offerName, Qt::ElideRight, 380));
    titles->addWidget(title);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    auto *closeIcon = new QToolButton;
    closeIcon->setObjectName(QStringLiteral("usage-close-icon"));
    closeIcon->setToolTip(QStringLiteral("Close"));
    closeIcon->setAccessibleName(QStringLiteral("Close"));
    closeIcon->setIcon(LineIcons::icon(LineIcon::close, QColor::fromRgba(AppColors::textSecondary), 20));
    closeIcon->setAutoRaise(true);
    connect(closeIcon, &QToolButton::clicked, this, &AppDialog::reject);
    header->addWidget(closeIcon, 0, Qt::AlignTop);
    column->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the body. Loading begins when the dialog, and with it the
    // body, is shown.
    m_body = new OfferUsageBody(std::move(loader));
    scroll->setWidget(m_body);
    scroll->setMinimumHeight(180);
    column->addWidget(scroll, 1);

    auto *close = new AppOutlinedButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("usage-close"));
    // Both this button and the icon in the header end the dialog through reject().
    close->setOnPressed([this] { reject(); });
    column->addWidget(close);
}
