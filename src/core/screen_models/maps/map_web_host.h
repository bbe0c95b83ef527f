#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <stdexcept>

class QWidget;

// The web view the interactive map drives, seen from the map's state: one page at a time,
// numbered by the caller, so events of a page that was replaced can be told apart. The real
// host runs a web engine; tests use FakeMapWebHost.
class APP_EXPORT MapWebHost : public QObject
{
    Q_OBJECT
public:
    // Answers whether a navigation of page `page` to `url` may go ahead.
    using NavigationPolicy = std::function<bool(int page, const QUrl &url)>;

    using QObject::QObject;
    ~MapWebHost() override;

    // Drops the current page (if any) and opens a new one at `url`. With `reportPointerDown`
    // every pointer press inside the page raises pointerDown.
    virtual void openPage(int page, const QUrl &url, bool reportPointerDown) = 0;
    // Drops the current page; nothing is shown until the next openPage.
    virtual void closePage() = 0;
    // Runs a script in page `page` and gives its result; throws MapScriptError when the page
    // is gone or the script failed.
    virtual QCoro::Task<QVariant> evaluate(int page, QString script) = 0;
    // The widget showing the page; null for hosts that show nothing.
    virtual QWidget *view() const = 0;

    void setNavigationPolicy(NavigationPolicy policy) { m_policy = std::move(policy); }

Q_SIGNALS:
    void loadFinished(int page, const QUrl &url);
    void historyChanged(int page, const QUrl &url);
    void loadFailed(int page, const QUrl &url, bool mainFrame);
    void pointerDown(int page);

protected:
    bool allowNavigation(int page, const QUrl &url) const { return m_policy && m_policy(page, url); }

private:
    NavigationPolicy m_policy;
};

class APP_EXPORT MapScriptError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A host without a web engine: records what the map asks of it and lets a test play the page.
class APP_EXPORT FakeMapWebHost : public MapWebHost
{
    Q_OBJECT
public:
    struct OpenedPage {
        int page = 0;
        QUrl url;
        bool reportPointerDown = false;
    };

    using MapWebHost::MapWebHost;

    void openPage(int page, const QUrl &url, bool reportPointerDown) override;
    void closePage() override;
    QCoro::Task<QVariant> evaluate(int page, QString script) override;
    QWidget *view() const override { return nullptr; }

    // The page as the test plays it.
    bool hasPage() const { return m_page >= 0; }
    int page() const { return m_page; }
    // Asks the map whether the page may go there, as a web view does before every navigation.
    bool navigate(const QUrl &url);
    void finishLoad(const QUrl &url);
    void failLoad(const QUrl &url, bool mainFrame);
    void changeHistory(const QUrl &url);
    void pressPointer();

    // Whether the page offers its script interface (the readiness probe's answer).
    bool interfaceReady = false;
    // Makes every script fail (a page in trouble).
    bool failScripts = false;

    QList<OpenedPage> opened;
    // Every script evaluated, in order, and the probes and pushes among them.
    QStringList scripts;
    int probeCount() const;
    QStringList pushes() const;

private:
    int m_page = -1;
};
