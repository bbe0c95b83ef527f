#pragma once

#include "app_export.h"
#include "navigation/app_dialog.h"
#include "widgets/app_loading_buttons.h"
#include "widgets/line_icons.h"

#include <QPointer>
#include <QSizeF>
#include <QString>

#include <optional>

class AppSkeleton;
class OnboardingNotice;
class QScrollArea;
class QVBoxLayout;

// The fixed parts of a form dialog, in the order callers think of them.
struct APP_EXPORT OnboardingFormDialogOptions {
    QString title;
    QString subtitle; // empty: the heading shows the title alone
    LineIcon icon = LineIcon::edit;
    QString primaryLabel;
    QString secondaryLabel = QStringLiteral("Cancel");
    int maxWidth = 480;
    bool compact = false;
};

// How the dialog arranges itself for one window; worked out again on every resize and text
// scale change.
struct APP_EXPORT OnboardingFormLayout {
    double availableHeight = 0; // window height less the dialog's vertical inset, never negative
    int sideInset = 24;
    bool condensed = false;    // the heading scrolls with the body and no divider is drawn
    double maxHeight = 0;      // min(available height, 820)
    double maxErrorHeight = 0; // a fifth of the available height

    friend bool operator==(const OnboardingFormLayout &, const OnboardingFormLayout &) = default;
};

// The modal form frame of the editor dialogs: a heading with a close button, a scrolling
// body, an error notice and a two-button footer. The caller owns the form state and tells the
// frame what changed (saving, error text, primary action); the frame holds nothing else.
// While saving no button responds and neither Escape nor the scrim closes it; the caller's
// own code still can (done()). The body is the caller's widget, owned by the dialog.
class APP_EXPORT OnboardingFormDialog : public AppDialog
{
    Q_OBJECT
public:
    static constexpr double maxDialogHeight = 820;
    static constexpr double condensedBelowHeight = 420;
    static constexpr double condensedAboveTextScale = 1.375;
    static constexpr int minButtonHeight = 46;

    OnboardingFormDialog(OnboardingFormDialogOptions options, QWidget *body, QWidget *parent = nullptr);

    // The layout for a window of `windowSize` at `textScale`.
    static OnboardingFormLayout layoutFor(QSizeF windowSize, double textScale, bool compact);
    // The layout in use now.
    OnboardingFormLayout currentLayout() const { return m_layout; }

    void setSaving(bool saving);
    bool isSaving() const { return m_saving; }
    // Present (an empty text included): the error notice shows between body and footer.
    void setErrorText(std::optional<QString> text);
    std::optional<QString> errorText() const { return m_errorText; }
    // None leaves the primary button disabled.
    void setOnPrimary(AppButtonAsyncAction action);
    void setOnPrimary(AppButtonCallback callback);
    void clearOnPrimary();
    // Run by the secondary and close buttons; by default they reject the dialog.
    void setOnSecondary(AppButtonCallback callback);

    // The heading's title and the primary button's label, for forms that change their stage.
    void setTitle(const QString &title);
    void setPrimaryLabel(const QString &label);

    const OnboardingFormDialogOptions &options() const { return m_options; }
    QWidget *body() const { return m_body; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange();
    void scheduleArrange();
    void applyActions();
    void applyErrorArea();
    void watchWindow();

    OnboardingFormDialogOptions m_options;
    OnboardingFormLayout m_layout;
    bool m_arranged = false;
    bool m_arrangeQueued = false;
    bool m_saving = false;
    std::optional<QString> m_errorText;
    AppButtonAsyncAction m_primaryAsync;
    AppButtonCallback m_primaryCallback;
    AppButtonCallback m_secondary;

    QWidget *m_frame = nullptr;
    QVBoxLayout *m_frameLayout = nullptr;
    QWidget *m_heading = nullptr;
    QWidget *m_headingBox = nullptr;
    QWidget *m_divider = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_scrollContent = nullptr;
    QVBoxLayout *m_scrollLayout = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_bodyBox = nullptr;
    QScrollArea *m_errorScroll = nullptr;
    OnboardingNotice *m_errorNotice = nullptr;
    QWidget *m_errorBox = nullptr;
    QWidget *m_footer = nullptr;
    AppIconButton *m_close = nullptr;
    AppTextButton *m_secondaryButton = nullptr;
    AppElevatedButton *m_primaryButton = nullptr;
    AppSkeleton *m_savingDot = nullptr;
    QPointer<QWidget> m_watchedWindow;
};
