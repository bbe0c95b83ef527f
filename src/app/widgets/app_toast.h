#pragma once

#include "app_export.h"
#include "widgets/app_feedback.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class AppTimer;
class QVariantAnimation;

// One toast on screen: a white card with the kind's icon tile, the message (at most three
// lines) and a close mark, floating at the bottom centre of its host window above pages and
// dialogs, and off an open dialog or sheet, whose buttons sit at its bottom. It fades and rises in (230 ms), stays for its duration, then fades and sinks out
// (170 ms). A click on it dismisses it; a success toast is also dismissed by a click
// anywhere else.
class APP_EXPORT AppToastView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int enterMs = 230;
    static constexpr int exitMs = 170;
    static constexpr int maxWidth = 520;
    static constexpr int sideMargin = 16;
    static constexpr int bottomMargin = 18;
    static constexpr int maxLines = 3;
    // Narrowest a toast gets when it moves beside an open dialog.
    static constexpr int minBesideWidth = 240;

    AppToastView(QWidget *host, const QString &message, AppToastType type, std::chrono::milliseconds duration,
                 std::function<void()> onDismissed);
    ~AppToastView() override;

    QString message() const { return m_message; }
    AppToastType type() const { return m_type; }
    std::chrono::milliseconds duration() const { return m_duration; }
    bool isDismissed() const { return m_dismissed; }
    // The display timer runs (the entrance has finished).
    bool isTimerRunning() const;

    // Leaves once: exit animation, then the dismissal callback.
    void dismiss();
    void setOnDismissed(std::function<void()> callback) { m_onDismissed = std::move(callback); }

    // The icon tile's colours of a kind (icon, tile background, tile border).
    struct Tone {
        QColor icon;
        QColor tileBackground;
        QColor tileBorder;
    };
    static Tone toneFor(AppToastType type);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    // The open dialog or sheet of the host's navigator, in the host's coordinates; empty when none.
    QRect openPanelRect() const;
    int cardHeightFor(int width) const;
    QStringList layoutLines(int textWidth) const;
    void setProgress(double progress);
    void entranceFinished();

    QPointer<QWidget> m_host;
    QString m_message;
    AppToastType m_type;
    std::chrono::milliseconds m_duration;
    std::function<void()> m_onDismissed;
    bool m_dismissed = false;
    double m_progress = 0;
    QVariantAnimation *m_animation = nullptr;
    AppTimer *m_timer = nullptr;
};

// The process-wide toast slot: at most one toast exists at a time.
class APP_EXPORT AppToast
{
public:
    // False when the message is blank or no window can host it.
    static bool show(QWidget *context, const QString &message, std::chrono::milliseconds duration,
                     AppToastType type);
    // The window a toast from `context` appears in: the context's window when it lies in a
    // navigator, else the root navigator's window; null when neither exists.
    static QWidget *hostFor(QWidget *context);
    static AppToastView *current();
    // Removes the current toast at once, without its exit.
    static void removeCurrent();
};

// The fallback when no window hosts toasts: a bar along the bottom of the nearest page frame.
class APP_EXPORT AppSnackBar : public QWidget
{
    Q_OBJECT
public:
    AppSnackBar(QWidget *host, const QString &message, AppToastType type, std::chrono::milliseconds duration);
    // A lasting bar with one action: it stays until the action or its close mark is pressed;
    // the action runs once the bar has gone.
    AppSnackBar(QWidget *host, const QString &message, const QString &actionLabel, std::function<void()> action);

    QString message() const { return m_message; }
    AppToastType type() const { return m_type; }
    QColor background() const { return m_background; }

    // The nearest page frame of `context`, or null.
    static QWidget *hostFor(QWidget *context);
    // Hides the host's current bar and shows a new one.
    static AppSnackBar *show(QWidget *host, const QString &message, AppToastType type,
                             std::chrono::milliseconds duration);
    static AppSnackBar *currentIn(QWidget *host);
    // Hides the host's current bar and shows a lasting one with an action.
    static AppSnackBar *showWithAction(QWidget *host, const QString &message, const QString &actionLabel,
                                       std::function<void()> action);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setUp(QWidget *host);
    void place();
    void leave();

    QString m_message;
    AppToastType m_type;
    QColor m_background;
    QWidget *m_actionButton = nullptr;
    QWidget *m_closeButton = nullptr;
    std::function<void()> m_action;
};
