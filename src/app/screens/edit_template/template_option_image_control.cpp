/*
 * Shows an option's picture state and passes the user's wishes on through two callbacks.
 * shownFor() reduces the option to one of four states, and the constructor picks the thumbnail's
 * content, the frame colour and the chips from it. The control never changes the option and does
 * not follow it afterwards, so its owner has to build a new control once the picture or the saving
 * state changes.
 */
#include "screens/edit_template/template_option_image_control.h"

#include "screen_models/edit_template/edit_template_model.h"
#include "theme/app_theme.h"
#include "theme/app_typography.h"
#include "widgets/line_icons.h"
#include "widgets/signed_cached_image.h"
#include "widgets/kit/kit_box.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {

// The thumbnail's frame: grey, or the primary colour at half strength while a picture shows.
class TemplateThumbFrame : public QWidget
{
public:
    TemplateThumbFrame(int size, bool showing, QWidget *parent = nullptr)
        : QWidget(parent), m_showing(showing)
    {
        setFixedSize(size, size);
    }
    QImage image;
    std::optional<LineIcon> icon;
    QColor iconColor;

protected:
    // The order of painting matters: the fill first, then the picture or the icon, and the border
    // last so that the picture can't cover it. With neither a picture nor an icon only the fill
    // and the border show.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The inset of one pixel leaves room for the outer half of the 1.5 pixel border (0.75),
        // which would otherwise be cut off at the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setBrush(QColor::fromRgba(AppColors::placeholderFill));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(box, 10, 10);
        if (!image.isNull()) {
            QPainterPath clip;
            clip.addRoundedRect(box, 10, 10);
            p.setClipPath(clip);
            // The image is stretched to fill the box without regard to its proportions, so only a
            // square picture keeps its shape.
            p.drawImage(box, image);
            // Clipping ends here because the border straddles the clip path, and its outer half
            // would be lost.
            p.setClipping(false);
        } else if (icon) {
            // The icon takes 45 percent of the width and is centred: a 52 pixel frame gives a
            // glyph of 23.4 that starts at 14.3.
            const double glyph = width() * 0.45;
            LineIcons::paint(p, *icon, QRectF(width() / 2.0 - glyph / 2, height() / 2.0 - glyph / 2, glyph, glyph), iconColor);
        }
        QColor border = m_showing ? AppColors::brandYellow() : QColor::fromRgba(AppColors::borderLight);
        if (m_showing)
            border.setAlphaF(0.5);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(border, 1.5));
        p.drawRoundedRect(box, 10, 10);
    }

private:
    bool m_showing;
};

QPushButton *templateImageChip(const QString &text, bool red)
{
    auto *chip = new QPushButton(text);
    chip->setCursor(Qt::PointingHandCursor);
    AppTypography::apply(chip, 12, 700);
    chip->setFixedHeight(28);
    chip->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:1px solid %3;border-radius:14px;padding:0 12px;}")
                            .arg(red ? AppColors::css(AppColors::dangerTintSoft) : QStringLiteral("white"),
                                 AppColors::css(red ? AppColors::danger : AppColors::textBody),
                                 AppColors::css(red ? AppColors::dangerBorder : AppColors::borderLight)));
    return chip;
}

} // namespace

// The order of the tests is the rule: a new picture wins over a stored one and over the removal
// mark. That mark counts only with a stored address, so an option with a blank imageUrl and
// removeImage set still gives `none`.
TemplateOptionImageControl::Shown TemplateOptionImageControl::shownFor(const EditableTemplateOption &option)
{
    if (option.hasNewImage())
        return Shown::newImage;
    if (!option.imageUrl.trimmed().isEmpty())
        return option.removeImage ? Shown::removed : Shown::storedImage;
    return Shown::none;
}

TemplateOptionImageControl::TemplateOptionImageControl(const EditableTemplateOption &option, int thumbnailSize, bool saving,
                                                       std::function<void()> onPick, std::function<void()> onClear, QWidget *parent)
    : QWidget(parent), m_shown(shownFor(option))
{
    setObjectName(QStringLiteral("template-option-image"));
    const bool showing = m_shown == Shown::newImage || m_shown == Shown::storedImage;
    auto *row = kitRowLayout(this, 8);
    auto *thumb = new TemplateThumbFrame(thumbnailSize, showing);
    thumb->setObjectName(QStringLiteral("template-option-thumb"));
    switch (m_shown) {
    case Shown::newImage:
        // Bytes that can't be decoded give a null image; the frame then shows its plain fill,
        // since no icon is set in this case.
        thumb->image = QImage::fromData(*option.imageBytes);
        break;
    case Shown::storedImage: {
        auto *stored = new SignedCachedImage(thumb);
        stored->setObjectName(QStringLiteral("template-option-stored-image"));
        // The stored picture is a child laid over the frame, two pixels in on each side, so that
        // the frame's border stays visible: a 52 pixel thumbnail holds a 48 pixel picture.
        stored->setGeometry(2, 2, thumbnailSize - 4, thumbnailSize - 4);
        stored->setBoxSize(thumbnailSize - 4, thumbnailSize - 4);
        stored->setBorderRadius(9);
        stored->setFit(SignedCachedImage::Fit::cover);
        stored->setMemCacheSize(96, 96);
        stored->setImageVersionToken(option.imageVersionToken());
        stored->setUrl(option.imageUrl.trimmed());
        break;
    }
    case Shown::none:
        thumb->icon = LineIcon::inventory;
        thumb->iconColor = QColor::fromRgba(AppColors::textMuted);
        break;
    case Shown::removed:
        thumb->icon = LineIcon::close;
        thumb->iconColor = AppColors::of(AppColors::danger);
        break;
    }
    row->addWidget(thumb);
    auto *pick = templateImageChip(showing ? QStringLiteral("Change") : QStringLiteral("Image"), false);
    pick->setObjectName(QStringLiteral("template-option-image-pick"));
    // `saving` is copied when the control is built, so the chips keep that answer until the
    // control is replaced. Presses during a save do nothing, though the chips look the same.
    connect(pick, &QPushButton::clicked, this, [onPick, saving] {
        if (!saving && onPick)
            onPick();
    });
    row->addWidget(pick);
    if (showing) {
        auto *remove = templateImageChip(QStringLiteral("Remove"), true);
        remove->setObjectName(QStringLiteral("template-option-image-remove"));
        connect(remove, &QPushButton::clicked, this, [onClear, saving] {
            if (!saving && onClear)
                onClear();
        });
        row->addWidget(remove);
    }
    row->addStretch(1);
}
