#pragma once

#include "app_export.h"
#include "theme/app_glyph.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QPushButton>

#include <functional>

class AppShimmerAnimation;

// Counts the running button actions per scope. A scope is the route (page or dialog) that
// holds a button, else its navigator, else one object shared by all other buttons. While a
// scope counts an action, every loading button in it is disabled.
class APP_EXPORT AppButtonActionLock : public QObject
{
    Q_OBJECT
public:
    static AppButtonActionLock &instance();

    static void begin(QObject *scope);
    // A scope without an entry is left alone (nothing is notified).
    static void end(QObject *scope);
    static bool isLocked(const QObject *scope);
    static int count(const QObject *scope);
    static QObject *scopeFor(const QWidget *widget);
    static QObject *sharedScope();
    // Raised by one on every change of the counts.
    static int revision();

Q_SIGNALS:
    void changed(int revision);

private:
    AppButtonActionLock() = default;
    QHash<const QObject *, int> m_inFlight;
    int m_revision = 0;
};

// What a loading button runs: either a plain callback (no lock, no loading look) or an
// asynchronous operation (the scope is locked until it ends; the loading look appears once
// it has run for 140 ms).
using AppButtonCallback = std::function<void()>;
using AppButtonAsyncAction = std::function<QCoro::Task<void>()>;

// The shared behaviour of AppElevatedButton, AppOutlinedButton, AppTextButton and
// AppIconButton. The button is enabled only while its screen allows it (setEnabled, kept as
// the screen left it), it has an action, is not loading and its scope is not locked. Its
// content (text and/or icon) is what QPushButton shows; while loading the content is hidden,
// the size kept, and a shimmering dot shown instead. The dot waits while a dialog or page
// covers the button's own page: an opener keeps its label while the dialog it opened is up.
class APP_EXPORT AppLoadingButton : public QPushButton
{
    Q_OBJECT
public:
    static constexpr int loadingDelayMs = 140;

    void setOnPressed(AppButtonCallback callback);
    void setOnPressedAsync(AppButtonAsyncAction action);
    void clearAction();
    bool hasAction() const { return m_callback || m_action; }
    bool isLoading() const { return m_loading; }
    // The scope the button locks and obeys (see AppButtonActionLock).
    QObject *scope() const { return AppButtonActionLock::scopeFor(this); }

Q_SIGNALS:
    void loadingChanged(bool loading);

protected:
    enum class Kind { elevated,
                      outlined,
                      text,
                      icon };
    AppLoadingButton(Kind kind, const QString &text, QWidget *parent);

    bool event(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refreshEnabled();
    void press();
    void setLoading(bool loading);
    // Shows the loading look once the action is due for it and no route covers the button.
    void refreshLoadingLook();
    bool isCovered() const;
    static QCoro::Task<void> runAction(QPointer<AppLoadingButton> self, AppButtonAsyncAction action,
                                       QObject *scope);

    Kind m_kind;
    AppButtonCallback m_callback;
    AppButtonAsyncAction m_action;
    bool m_loading = false;
    // The running action has passed the loading delay.
    bool m_loadingDue = false;
    bool m_applyingEnabled = false;
    AppShimmerAnimation *m_dotShimmer = nullptr;
};

// Filled with the appearance primary colour; label weight 900.
class APP_EXPORT AppElevatedButton : public AppLoadingButton
{
    Q_OBJECT
public:
    explicit AppElevatedButton(const QString &text = {}, QWidget *parent = nullptr);
};

// Outlined; label weight 800.
class APP_EXPORT AppOutlinedButton : public AppLoadingButton
{
    Q_OBJECT
public:
    explicit AppOutlinedButton(const QString &text = {}, QWidget *parent = nullptr);
};

// Text only, text dark; label 14 / 800.
class APP_EXPORT AppTextButton : public AppLoadingButton
{
    Q_OBJECT
public:
    explicit AppTextButton(const QString &text = {}, QWidget *parent = nullptr);
};

// A round icon button (40 × 40, icon centred); loading shows a 10.8-pixel dot.
class APP_EXPORT AppIconButton : public AppLoadingButton
{
    Q_OBJECT
public:
    explicit AppIconButton(const QIcon &icon = {}, const QString &tooltip = {}, QWidget *parent = nullptr);
    AppIconButton(AppGlyph glyph, const QColor &color, const QString &tooltip = {}, int glyphSize = 24,
                  QWidget *parent = nullptr);
};
