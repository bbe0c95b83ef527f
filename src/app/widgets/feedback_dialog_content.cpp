/*
 * Builds the inside of a notice dialog as one column: badge, title, message and a full-width
 * button. The sizes come from AdaptiveDialog and are read once while building, except that the
 * badge measures itself again when it is shown or given a new parent. The builder installs the
 * layout on the dialog and returns the labels and the button, so the caller can change the texts
 * and connect the click, which is not connected here.
 */
#include "widgets/feedback_dialog_content.h"
#include "theme/app_theme.h"
#include "theme/app_tones.h"

#include "theme/app_typography.h"
#include "navigation/adaptive_dialog.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>

namespace {

constexpr QRgb kBadgeBackground = WidgetTones::alertBadgeFill;
constexpr QRgb kBadgeBorder = WidgetTones::alertBadgeBorder;

// The round header badge, sized by the dialog metrics of the window it is in.
class DialogBadge : public QWidget
{
public:
    DialogBadge(LineIcon icon, const QColor &color, QWidget *parent)
        : QWidget(parent), m_icon(icon), m_color(color)
    {
        setObjectName(QStringLiteral("feedback-dialog-badge"));
        refreshSize();
    }

    // Called by the constructor and again from event(), because the metrics are looked up through
    // the widget's place in its window, which may change after construction.
    void refreshSize()
    {
        const int size = int(AdaptiveDialog::headerIconSize(this));
        setFixedSize(size, size);
    }

protected:
    bool event(QEvent *event) override
    {
        // ParentChange arrives once the new parent is set, so the lookup already sees it.
        if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange)
            refreshSize();
        return QWidget::event(event);
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(kBadgeBorder), 1));
        p.setBrush(QColor::fromRgba(kBadgeBackground));
        // The 1 px pen is centred on the outline, so the half-pixel inset keeps it inside the
        // widget: at 48 px the ellipse runs from 0.5 to 47.5 and its stroke from 0 to 48.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const double glyph = AdaptiveDialog::headerIconGlyphSize(this);
        const QRectF box(width() / 2.0 - glyph / 2, height() / 2.0 - glyph / 2, glyph, glyph);
        LineIcons::paint(p, m_icon, box, m_color);
    }

private:
    LineIcon m_icon;
    QColor m_color;
};

} // namespace

FeedbackDialogParts buildFeedbackDialogContent(AppDialog *dialog, const FeedbackDialogContent &content)
{
    FeedbackDialogParts parts;
    const QMargins padding = AdaptiveDialog::panelPadding(dialog);
    // Constructing the layout with the dialog installs it, and a widget takes only one layout.
    auto *outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(padding);
    // Automatic spacing is off because each gap below has a metric of its own.
    outer->setSpacing(0);

    QWidget *body = dialog;
    QVBoxLayout *column = outer;

    auto *badge = new DialogBadge(content.badgeIcon, content.badgeIconColor, body);
    column->addWidget(badge, 0, Qt::AlignHCenter);
    column->addSpacing(int(AdaptiveDialog::titleSpacing(dialog)));

    parts.title = new QLabel(content.title, body);
    // Plain text shows characters such as < literally instead of letting QLabel detect rich text.
    parts.title->setTextFormat(Qt::PlainText);
    parts.title->setObjectName(QStringLiteral("feedback-dialog-title"));
    parts.title->setAlignment(Qt::AlignCenter);
    parts.title->setWordWrap(true);
    AppTypography::apply(parts.title, AdaptiveDialog::titleFontSize(dialog), AdaptiveDialog::titleWeight);
    QPalette titlePalette = parts.title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(AdaptiveDialog::titleColor));
    parts.title->setPalette(titlePalette);
    column->addWidget(parts.title);
    column->addSpacing(int(AdaptiveDialog::messageSpacing(dialog)));

    parts.message = new QLabel(content.message, body);
    parts.message->setTextFormat(Qt::PlainText);
    parts.message->setObjectName(QStringLiteral("feedback-dialog-message"));
    parts.message->setAlignment(Qt::AlignCenter);
    parts.message->setWordWrap(true);
    AppTypography::apply(parts.message, 14, 600);
    QPalette messagePalette = parts.message->palette();
    messagePalette.setColor(QPalette::WindowText, AppColors::of(AppColors::textSecondary));
    parts.message->setPalette(messagePalette);
    column->addWidget(parts.message);

    outer->addSpacing(int(AdaptiveDialog::actionSpacing(dialog)));

    parts.button = new AppElevatedButton(content.buttonText, dialog);
    parts.button->setObjectName(content.buttonObjectName);
    parts.button->setMinimumHeight(int(AdaptiveDialog::actionButtonHeight(dialog)));
    parts.button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer->addWidget(parts.button);
    return parts;
}
