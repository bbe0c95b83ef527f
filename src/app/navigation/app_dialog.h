#pragma once

#include "app_export.h"
#include "navigation/adaptive_dialog.h"

#include <QCoroTask>
#include <QPromise>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <memory>
#include <optional>

class AppNavigator;
class AppRoute;

// A modal dialog shown inside the main window as an overlay route of a navigator: a scrim
// over the pages, the panel centred within the dialog metrics, the keyboard focus kept
// inside. It never runs a nested event loop: open() returns at once and the outcome arrives
// through `finished` (or awaitFinished()). A dialog closes only its own route.
//
// Fill it like a QDialog: give it a layout and children, connect buttons to accept(),
// reject() or done(). Escape and a click on the scrim call reject() unless the dialog is
// not dismissible.
class APP_EXPORT AppDialog : public QWidget
{
    Q_OBJECT
public:
    enum DialogCode { Rejected = 0,
                      Accepted = 1 };

    explicit AppDialog(QWidget *parent = nullptr);
    ~AppDialog() override;

    void setDismissible(bool dismissible) { m_dismissible = dismissible; }
    bool isDismissible() const { return m_dismissible; }
    // Whether a click on the scrim closes the dialog (only while it is dismissible at all).
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    bool isBarrierDismissible() const { return m_barrierDismissible; }
    // A width limit of the dialog's own in place of the form-factor caps of AdaptiveDialog
    // (forms that need to be wider than an alert); absent: the caps apply.
    void setMaxPanelWidth(std::optional<int> width);
    std::optional<int> maxPanelWidth() const { return m_maxPanelWidth; }
    // Docked to the bottom edge instead of centred (a bottom sheet): as high as `initial` of the
    // host's height, which a drag may move between `minimum` and `maximum`.
    struct SheetHeights {
        double initial = 0.5;
        double minimum = 0.25;
        double maximum = 0.9;
    };
    void setBottomSheet(std::optional<SheetHeights> heights);
    const std::optional<SheetHeights> &bottomSheet() const { return m_sheet; }
    // The sheet's current share of the host's height (clamped to its limits).
    double sheetFraction() const { return m_sheetFraction; }
    void setSheetFraction(double fraction);
    void setWidthOptions(AdaptiveDialog::WidthOptions options);
    AdaptiveDialog::WidthOptions widthOptions() const { return m_widthOptions; }
    void setInsetOptions(AdaptiveDialog::InsetOptions options);
    AdaptiveDialog::InsetOptions insetOptions() const { return m_insetOptions; }

    // Shows the dialog on `navigator`, the root navigator when null. False when there is
    // no navigator to show it on (the dialog then stays closed and unowned).
    bool open(AppNavigator *navigator = nullptr);
    bool isOpen() const;
    bool isFinished() const { return m_finished; }
    AppRoute *route() const;
    int result() const { return m_result; }

    // An optional richer result for the opener (the chosen item, say).
    void setValue(const QVariant &value) { m_value = value; }
    QVariant value() const { return m_value; }

    // Where the panel sits on the overlay of size `overlay`; none: centred within the dialog
    // metrics. A bottom sheet (set with setBottomSheet, or a subclass) docks to the bottom edge.
    virtual std::optional<QRect> dockedGeometry(const QRect &overlay) const;

    // The dialog's result code once it has finished (at once when it already has). Safe
    // across the dialog's deletion; prefer it to awaiting `finished` directly. The dialog
    // outlives its closed route until every such awaiter has resumed, so an awaiter may still
    // read result() and value() right after the await.
    QCoro::Task<int> awaitFinished();

public Q_SLOTS:
    virtual void accept();
    virtual void reject();
    virtual void done(int result);

Q_SIGNALS:
    void finished(int result);
    void accepted();
    void rejected();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class AppNavigator;
    // Escape: reject() when dismissible.
    void dismissRequested();
    // Scrim click: reject() when dismissible by the barrier too.
    void barrierDismissRequested();
    // The navigator took the route out (popped or removed) without the dialog asking.
    void routeClosed();
    void finishWith(int result);
    // The route is being deleted: while awaiters are still to resume, the dialog leaves the
    // route's overlay (hidden, under `keeper`) and deletes itself once they have.
    void detachFromRoute(QWidget *keeper);

    bool m_dismissible = true;
    bool m_barrierDismissible = true;
    std::optional<int> m_maxPanelWidth;
    std::optional<SheetHeights> m_sheet;
    double m_sheetFraction = 0;
    bool m_finished = false;
    int m_result = Rejected;
    QVariant m_value;
    AdaptiveDialog::WidthOptions m_widthOptions;
    AdaptiveDialog::InsetOptions m_insetOptions;
    QPointer<AppRoute> m_route;
    int m_awaiting = 0;
    bool m_detached = false;
    // Outlives the dialog, so an awaiter is resumed even when the dialog is already gone.
    std::shared_ptr<QPromise<int>> m_outcome;
};
