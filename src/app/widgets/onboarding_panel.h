#pragma once

// The elements editor dialogs and setup cards are built from. None of them holds state or
// starts work: the caller owns the form state and tells the element what to show.

#include "app_export.h"
#include "theme/app_theme.h"
#include "widgets/line_icons.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <optional>

class QPainter;
class QLabel;

// A heading row of the onboarding surfaces: an icon badge, a 16 pt heavy title and an
// optional 12 pt subtitle (an empty one takes no room), with an optional control at the end.
class APP_EXPORT OnboardingHeading : public QWidget
{
    Q_OBJECT
public:
    OnboardingHeading(LineIcon icon, const QString &title, const QString &subtitle = {},
                      QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

// A full-width white rounded card with a light border and a soft shadow around its child;
// the muted variant is grey and flat, with a tighter inset and smaller corners, for sections
// nested inside a dialog or card.
class APP_EXPORT OnboardingPanel : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingPanel(QWidget *child, bool muted = false, QWidget *parent = nullptr);
    bool isMuted() const { return m_muted; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_muted;
};

// An inline message box: an info icon and grey text on grey, or in the error tone an error
// icon and red text on a faint red wash. The text wraps.
class APP_EXPORT OnboardingNotice : public QWidget
{
    Q_OBJECT
public:
    static constexpr QRgb errorColor = AppColors::danger;
    static constexpr QRgb neutralColor = AppColors::textSecondary;

    explicit OnboardingNotice(const QString &text, bool isError = false, QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;
    bool isError() const { return m_isError; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isError;
    QLabel *m_label;
};

// A small pill label in a tone colour: `color`, or the appearance's accent colour (read at
// every paint, so it follows appearance changes) when none is given.
class APP_EXPORT OnboardingBadge : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingBadge(const QString &label, std::optional<QColor> color = std::nullopt,
                             QWidget *parent = nullptr);
    QString label() const { return m_label; }
    // The colour the badge is drawn in now.
    QColor toneColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The pill as drawn, for views that paint many badges without a widget each.
    static QSize pillSize(const QString &label, const QFont &font);
    static void paintPill(QPainter &painter, const QRect &rect, const QString &label, const QColor &tone,
                          const QFont &font);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_label;
    std::optional<QColor> m_color;
};

// The loading placeholder of the setup cards: three full-width blocks under one shimmer.
class APP_EXPORT OnboardingSkeleton : public QWidget
{
    Q_OBJECT
public:
    explicit OnboardingSkeleton(QWidget *parent = nullptr);
};

// The look of one form field, as a value: callers may change a copy (another fill, other
// insets, disabled, a suffix) before an OnboardingField applies it.
struct APP_EXPORT OnboardingInputDecoration {
    QString label;
    std::optional<LineIcon> icon;
    QString helper;
    QString hint;
    QColor fill = AppColors::of(AppColors::placeholderFill);
    QMargins contentPadding{12, 10, 12, 10};
    bool enabled = true;
    QString prefixText;
    QString suffixText;
};

struct OnboardingInputDecorationOptions {
    QString helper;
    QString hint;
};

// The shared look of text and drop-down fields: a small grey label, the prefix icon, the
// hint (its space kept while hidden), the helper line (two lines at most), a grey fill and a
// rounded outline that turns thicker and accent-coloured while the field has focus.
APP_EXPORT OnboardingInputDecoration onboardingInputDecoration(const QString &label,
                                                               std::optional<LineIcon> icon,
                                                               OnboardingInputDecorationOptions options = {});

// Puts any editor (line edit, combo box, custom control) into a decoration: the label above,
// the framed editor with its prefix icon and suffix, and the helper line below, which a
// validation message replaces while it is set.
class APP_EXPORT OnboardingField : public QWidget
{
    Q_OBJECT
public:
    OnboardingField(OnboardingInputDecoration decoration, QWidget *editor, QWidget *parent = nullptr);

    QWidget *editor() const { return m_editor; }
    const OnboardingInputDecoration &decoration() const { return m_decoration; }
    // A validation message in place of the helper; empty clears it.
    void setErrorText(const QString &text);
    QString errorText() const { return m_errorText; }
    bool hasEditorFocus() const { return m_focused; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Frame;
    void refreshSupport();

    OnboardingInputDecoration m_decoration;
    QPointer<QWidget> m_editor;
    Frame *m_frame = nullptr;
    QLabel *m_support = nullptr;
    QString m_errorText;
    bool m_focused = false;
};
