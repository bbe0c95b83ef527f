#include "web_engine_map_host.h"

#include "utils/async/outcome.h"

#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <memory>

#include <unistd.h>

Q_LOGGING_CATEGORY(lcMapWebHost, "korvelin.map")

class WebEngineMapPage : public QWebEnginePage
{
public:
    WebEngineMapPage(QWebEngineProfile *profile, WebEngineMapHost *host, QObject *parent)
        : QWebEnginePage(profile, parent), m_host(host)
    {
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType, bool) override
    {
        return m_host && m_host->decideNavigation(url);
    }

private:
    QPointer<WebEngineMapHost> m_host;
};

namespace {

// Settles a script's result as failed when the engine drops its callback without calling it.
struct WebEngineScriptResult {
    std::shared_ptr<async_detail::Outcome<QVariant>> outcome = std::make_shared<async_detail::Outcome<QVariant>>();
    ~WebEngineScriptResult()
    {
        outcome->setError(std::make_exception_ptr(MapScriptError("The page went away before the script ran.")));
    }
};

QString webEnginePointerScript()
{
    QString source;
    QFile channel(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (channel.open(QIODevice::ReadOnly))
        source = QString::fromUtf8(channel.readAll());
    source += QStringLiteral(R"JS(
(function () {
  if (window.__korvelinPointerDownInstalled) return;
  window.__korvelinPointerDownInstalled = true;
  var bridge = null;
  if (typeof QWebChannel === 'function' && window.qt && window.qt.webChannelTransport) {
    new QWebChannel(window.qt.webChannelTransport, function (channel) { bridge = channel.objects.korvelinMapPointerDown; });
  }
  document.addEventListener('pointerdown', function () { if (bridge) bridge.pointerDown(); },
                            { capture: true, passive: true });
})();
)JS");
    return source;
}

} // namespace

WebEngineMapHost::WebEngineMapHost(QObject *parent)
    : MapWebHost(parent)
{
    m_container = new QWidget;
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
}

WebEngineMapHost::~WebEngineMapHost()
{
    closePage();
    delete m_container;
    delete m_profile;
}

void WebEngineMapHost::openPage(int page, const QUrl &url, bool reportPointerDown)
{
    closePage();
    if (!m_profile) {
        // No storage name: off the record, nothing written to disk.
        m_profile = new QWebEngineProfile;
        m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    }
    m_pageNumber = page;
    auto *view = new QWebEngineView(m_container);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *webPage = new WebEngineMapPage(m_profile, this, view);
    webPage->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    webPage->setBackgroundColor(QColor(0xFFE9ECEF));
    if (reportPointerDown) {
        auto *channel = new QWebChannel(webPage);
        auto *bridge = new WebEngineMapBridge(channel);
        channel->registerObject(QStringLiteral("korvelinMapPointerDown"), bridge);
        webPage->setWebChannel(channel, QWebEngineScript::MainWorld);
        connect(bridge, &WebEngineMapBridge::pressed, this, [this, page] { Q_EMIT pointerDown(page); });
        QWebEngineScript script;
        script.setName(QStringLiteral("korvelin-pointer-down"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setRunsOnSubFrames(false);
        script.setSourceCode(webEnginePointerScript());
        webPage->scripts().insert(script);
    }
    connect(webPage, &QWebEnginePage::loadingChanged, this, [this, page, url](const QWebEngineLoadingInfo &info) {
        const bool callback = info.url().scheme().toLower() == QLatin1String("korvelin-admin");
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus) {
            Q_EMIT loadFinished(page, info.url());
        } else if (callback && info.status() != QWebEngineLoadingInfo::LoadStartedStatus) {
            // A page that reports itself while it is still loading ends its own load this way
            // (the engine says "stopped", never "succeeded"): the document is there all the
            // same, so it counts as loaded and is probed.
            Q_EMIT loadFinished(page, m_page && !m_page->url().isEmpty() && m_page->url().scheme() != info.url().scheme() ? m_page->url() : url);
        } else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
            Q_EMIT loadFailed(page, info.url(), true);
        }
    });
    // A render process that dies (or never starts) leaves an empty view: the map says it is
    // unavailable rather than showing nothing.
    connect(webPage, &QWebEnginePage::renderProcessTerminated, this,
            [this, page, url](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus && page == m_pageNumber)
                    Q_EMIT loadFailed(page, url, true);
            });
    connect(webPage, &QWebEnginePage::urlChanged, this, [this, page](const QUrl &url) { Q_EMIT historyChanged(page, url); });
    view->setPage(webPage);
    m_container->layout()->addWidget(view);
    m_view = view;
    m_page = webPage;
    webPage->load(url);
}

void WebEngineMapHost::closePage()
{
    m_pageNumber = -1;
    if (m_view) {
        // The page belongs to the view; deleting both ends the page's render process.
        m_view->hide();
        delete m_view;
    }
}

QCoro::Task<QVariant> WebEngineMapHost::evaluate(int page, QString script)
{
    if (page != m_pageNumber || !m_page)
        throw MapScriptError("The page is gone.");
    auto result = std::make_shared<WebEngineScriptResult>();
    std::shared_ptr<async_detail::Outcome<QVariant>> outcome = result->outcome;
    m_page->runJavaScript(script, QWebEngineScript::MainWorld,
                          [result](const QVariant &value) { result->outcome->setValue(value); });
    result.reset();
    co_return co_await async_detail::waitMove(outcome);
}

namespace {

// The engine's own start-up ends the whole process where it cannot go on (as root with its
// sandbox on, or without its helper process): both are settled before any engine object
// exists, so the map shows its unavailable state instead. False when the engine cannot start.
bool prepareWebEngine()
{
    static const bool ready = [] {
        const QString helper = qEnvironmentVariableIsSet("QTWEBENGINE_PROCESS_PATH")
            ? qEnvironmentVariable("QTWEBENGINE_PROCESS_PATH")
            : QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/QtWebEngineProcess");
        if (!QFileInfo(helper).isExecutable()) {
            qCWarning(lcMapWebHost, "The map's web engine cannot start: its helper process %s is missing.",
                      qPrintable(helper));
            return false;
        }
        // The engine refuses to run its sandbox as root. The map page comes only from the
        // configured back end and the page may navigate nowhere else, so it runs without it.
        if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
            qCWarning(lcMapWebHost, "Running as root: the map's web engine starts without its own sandbox.");
        }
        return true;
    }();
    return ready;
}

} // namespace

extern "C" Q_DECL_EXPORT MapWebHost *korvelinCreateMapWebHost(QObject *parent)
{
    if (!prepareWebEngine())
        return nullptr;
    return new WebEngineMapHost(parent);
}
