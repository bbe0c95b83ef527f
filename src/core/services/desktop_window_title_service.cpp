/*
 * Derives the main window's title from the restaurant name and sends it to the native runner over
 * a method channel. updateTenantName() builds the title, skips it if it is already accepted or on
 * its way, and waits for the reply through a small bridge from callback to coroutine. Two
 * remembered titles, the accepted one and the one in flight, decide whether a request is needed.
 */
#include "services/desktop_window_title_service.h"

#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/diagnostic_log.h"
#include "platform/native_text.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>

#include <memory>
#include <stdexcept>

namespace {
const QString kDefaultTitle = QStringLiteral("Korvelin Admin");

QCoro::Task<MethodResponse> invokeAwaitable(const QString &channel, const QString &method,
                                            EncodableValue arguments)
{
    // The reply callback shares ownership of the promise, since QPromise can be moved but not
    // copied and must live until the answer arrives.
    auto promise = std::make_shared<QPromise<MethodResponse>>();
    QFuture<MethodResponse> future = promise->future();
    promise->start();
    MethodChannel(channel, Engine::messenger())
        .invokeMethod(method, arguments, [promise](const MethodResponse &response) {
            promise->addResult(response);
            promise->finish();
        });
    co_return co_await future;
}
} // namespace

QString desktopAdminTitleForTenant(const QString &restaurantName)
{
    static const QString suffix = QStringLiteral(" Admin");
    // Room for the six characters of the suffix is taken off the limit before the name is capped,
    // so adding it cannot push the title over.
    const QString trimmed = NativeText::capped(restaurantName.trimmed(), NativeText::windowTitleLimit - suffix.size());
    if (trimmed.isEmpty() || trimmed.compare(QStringLiteral("restaurant"), Qt::CaseInsensitive) == 0)
        return kDefaultTitle;
    // The space is part of the test: "Spice admin" stays as it is, while a restaurant called just
    // "admin" becomes "admin Admin".
    if (trimmed.toLower().endsWith(QStringLiteral(" admin")))
        return trimmed;
    return trimmed + suffix;
}

DesktopWindowTitleService::DesktopWindowTitleService(QObject *parent)
    : QObject(parent)
{
}

DesktopWindowTitleService &DesktopWindowTitleService::instance()
{
    static auto *service = new DesktopWindowTitleService;
    return *service;
}

QCoro::Task<void> DesktopWindowTitleService::updateTenantName(QString restaurantName)
{
    const QString title = desktopAdminTitleForTenant(restaurantName);
    if (m_lastAccepted == title || m_inFlight == title)
        co_return;
    m_inFlight = title;
    QPointer<DesktopWindowTitleService> self(this);
    EncodableMap arguments;
    arguments.emplace_back(EncodableValue(QStringLiteral("title")), EncodableValue(title));
    const MethodResponse response = co_await invokeAwaitable(channelName, QStringLiteral("setTitle"), EncodableValue(std::move(arguments)));
    // The service may be destroyed while the reply is awaited; no member may be touched before
    // this test.
    if (!self)
        co_return;
    // A newer call may have put its own title here, and that one must stay. Clearing comes before
    // the switch, so a failed title can be sent again even when the last case throws.
    if (m_inFlight == title)
        m_inFlight.reset();
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        m_lastAccepted = title;
        break;
    case MethodResponse::Kind::NotImplemented:
        // No runner behind the channel (tests, other hosts): the title simply stays.
        break;
    case MethodResponse::Kind::Error:
        // Harmless: the window keeps its title and the next change tries again.
        qCWarning(lcChannel).noquote() << "Failed to update desktop window title:" << response.errorCode
                                       << response.errorMessage;
        break;
    case MethodResponse::Kind::InvalidReply:
        throw std::runtime_error("Failed to update desktop window title: unreadable answer");
    }
}
