#pragma once

#include "screen_models/maps/map_web_host.h"

#include <QPointer>
#include <QWidget>

class QWebChannel;
class QWebEngineProfile;
class QWebEngineView;
class WebEngineMapPage;

// The pointer presses a page reports through the script bridge.
class WebEngineMapBridge : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    Q_INVOKABLE void pointerDown() { Q_EMIT pressed(); }

Q_SIGNALS:
    void pressed();
};

// The map's web view on the web engine: one off-the-record profile without a disk cache, a
// fresh page and view for every page number, navigations decided by the map's policy.
class WebEngineMapHost : public MapWebHost
{
    Q_OBJECT
public:
    explicit WebEngineMapHost(QObject *parent);
    ~WebEngineMapHost() override;

    void openPage(int page, const QUrl &url, bool reportPointerDown) override;
    void closePage() override;
    QCoro::Task<QVariant> evaluate(int page, QString script) override;
    QWidget *view() const override { return m_container; }

    bool decideNavigation(const QUrl &url) const { return allowNavigation(m_pageNumber, url); }

private:
    QPointer<QWidget> m_container;
    QWebEngineProfile *m_profile = nullptr;
    QPointer<QWebEngineView> m_view;
    QPointer<WebEngineMapPage> m_page;
    int m_pageNumber = -1;
};
