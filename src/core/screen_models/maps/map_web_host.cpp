/*
 * Plays the web view for tests: calls from the map are recorded, and the test's own calls are
 * raised as signals stamped with the current page number.
 */
#include "screen_models/maps/map_web_host.h"

namespace {

// Compared as a whole string, so it must match the model's probe exactly; a differing text would
// be answered with plain true.
const QString kMapHostProbe = QStringLiteral("Boolean(window.korvelinMap && window.korvelinMap.setMarkers)");

} // namespace

MapWebHost::~MapWebHost() = default;

void FakeMapWebHost::openPage(int page, const QUrl &url, bool reportPointerDown)
{
    m_page = page;
    opened.append(OpenedPage{page, url, reportPointerDown});
}

void FakeMapWebHost::closePage()
{
    m_page = -1;
}

QCoro::Task<QVariant> FakeMapWebHost::evaluate(int page, QString script)
{
    // Recorded before the page check, so failed scripts count among the probes and pushes too.
    scripts.append(script);
    if (page != m_page || failScripts)
        throw MapScriptError("The page did not run the script.");
    if (script == kMapHostProbe)
        co_return QVariant(interfaceReady);
    co_return QVariant(true);
}

bool FakeMapWebHost::navigate(const QUrl &url)
{
    return allowNavigation(m_page, url);
}

void FakeMapWebHost::finishLoad(const QUrl &url)
{
    Q_EMIT loadFinished(m_page, url);
}

void FakeMapWebHost::failLoad(const QUrl &url, bool mainFrame)
{
    Q_EMIT loadFailed(m_page, url, mainFrame);
}

void FakeMapWebHost::changeHistory(const QUrl &url)
{
    Q_EMIT historyChanged(m_page, url);
}

void FakeMapWebHost::pressPointer()
{
    Q_EMIT pointerDown(m_page);
}

int FakeMapWebHost::probeCount() const
{
    return int(scripts.count(kMapHostProbe));
}

QStringList FakeMapWebHost::pushes() const
{
    QStringList out;
    for (const QString &script : scripts) {
        // Recognises a push by a line buildDesktopMapStateJavascript writes; the two texts must
        // change together.
        if (script.contains(QLatin1String("var markers = ")))
            out.append(script);
    }
    return out;
}
