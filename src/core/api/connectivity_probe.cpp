#include "api/connectivity_probe.h"

#include "platform/clock.h"
#include "utils/async/outcome.h"
#include "utils/async/with_timeout.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Frees a connection that went silent after the probe stopped waiting for it.
constexpr std::chrono::minutes inactivityBackstop{1};

std::atomic<int> g_answersRead{0};

using Verdict = async_detail::Outcome<std::optional<int>>;

// The verdicts still waited for (UI thread only), so that abandonAll can settle them.
std::vector<std::weak_ptr<Verdict>> &openVerdicts()
{
    static std::vector<std::weak_ptr<Verdict>> open;
    return open;
}

// What the probe's thread saw of one exchange. The status is written there and read on the UI
// thread; the rest is only ever touched on the probe's thread.
struct Sighting {
    std::atomic<int> status{0}; // the answer's status code; 0 while none has begun
    QPointer<QNetworkReply> reply;
    bool abandoned = false;
};

std::optional<int> statusSeen(const Sighting &seen)
{
    const int status = seen.status.load();
    return status > 0 ? std::optional<int>(status) : std::nullopt;
}

// The thread every probe's exchange runs on, with the client they share there. It lives until
// the application object goes.
class ProbeThread final : public QThread
{
public:
    ProbeThread()
    {
        setObjectName(QStringLiteral("connectivity-probe"));
        start();
        m_ready.acquire();
    }

    ~ProbeThread() override
    {
        quit();
        wait();
    }

    // Runs `job` on the probe's thread.
    void post(std::function<void(QNetworkAccessManager &)> job)
    {
        QMetaObject::invokeMethod(
            m_context, [this, job = std::move(job)] { job(*m_client); }, Qt::QueuedConnection);
    }

    static ProbeThread *instance()
    {
        std::unique_ptr<ProbeThread> &thread = slot();
        if (!thread && QCoreApplication::instance()) {
            thread = std::make_unique<ProbeThread>();
            qAddPostRoutine(&ProbeThread::stop);
        }
        return thread.get();
    }

    static ProbeThread *ifRunning() { return slot().get(); }

protected:
    void run() override
    {
        // Both live and die on this thread; the client's replies are its children.
        QObject context;
        QNetworkAccessManager client;
        m_context = &context;
        m_client = &client;
        m_ready.release();
        exec();
    }

private:
    static std::unique_ptr<ProbeThread> &slot()
    {
        static std::unique_ptr<ProbeThread> thread;
        return thread;
    }
    static void stop() { slot().reset(); }

    QObject *m_context = nullptr;
    QNetworkAccessManager *m_client = nullptr;
    QSemaphore m_ready;
};

// On the probe's thread: sends the GET and, once its answer begins or it ends without one,
// records what it saw, reports back and drops the reply (the body is never read).
void startExchange(QNetworkAccessManager &client, const QNetworkRequest &request, const std::shared_ptr<Sighting> &seen,
                   const std::function<void()> &reportBack)
{
    if (seen->abandoned)
        return;
    QNetworkReply *reply = client.get(request);
    seen->reply = reply;
    auto ended = std::make_shared<bool>(false);
    auto end = [reply, seen, ended, reportBack] {
        if (*ended)
            return;
        *ended = true;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() > 0) {
            seen->status = status.toInt();
            ++g_answersRead;
        }
        reportBack();
        // Deleting the reply stops it quietly; an abort here would clash with what its network
        // thread may already have posted.
        reply->deleteLater();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, end] {
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            end();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, end);
}

} // namespace

QCoro::Task<std::optional<int>> ConnectivityProbe::answerStatus(QUrl url, std::chrono::milliseconds limit,
                                                                std::optional<QSslConfiguration> tls)
{
    ProbeThread *thread = ProbeThread::instance();
    if (!thread || !url.isValid())
        co_return std::nullopt;

    QNetworkRequest request(url);
    // A redirect is an answer like any other; following it would measure somewhere else.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setTransferTimeout(int(std::chrono::milliseconds(inactivityBackstop).count()));
    if (tls && url.scheme() == QLatin1String("https"))
        request.setSslConfiguration(*tls);

    auto seen = std::make_shared<Sighting>();
    auto verdict = std::make_shared<Verdict>();
    const std::weak_ptr<Verdict> waiting = verdict;
    std::vector<std::weak_ptr<Verdict>> &open = openVerdicts();
    open.erase(std::remove_if(open.begin(), open.end(), [](const std::weak_ptr<Verdict> &v) { return v.expired(); }),
               open.end());
    open.push_back(waiting);
    // Called on the probe's thread; the UI thread settles the verdict when it gets to it.
    std::function<void()> reportBack = [waiting, seen] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [waiting, seen] {
                if (const std::shared_ptr<Verdict> open = waiting.lock())
                    open->setValue(statusSeen(*seen));
            },
            Qt::QueuedConnection);
    };
    thread->post([request, seen, reportBack](QNetworkAccessManager &client) {
        startExchange(client, request, seen, reportBack);
    });

    AppTimer *timer = Clock::instance().createTimer(nullptr);
    timer->setSingleShot(true);
    QObject::connect(timer, &AppTimer::timeout, timer, [waiting, seen] {
        if (const std::shared_ptr<Verdict> open = waiting.lock())
            open->setValue(statusSeen(*seen));
    });
    timer->start(limit);
    async_detail::TimerRelease release(timer);
    std::optional<int> status = co_await async_detail::waitMove(verdict);

    if (ProbeThread *running = ProbeThread::ifRunning()) {
        running->post([seen](QNetworkAccessManager &) {
            seen->abandoned = true;
            if (seen->reply)
                seen->reply->deleteLater();
        });
    }
    co_return status;
}

void ConnectivityProbe::abandonAll()
{
    // Taken first: a settled verdict resumes its waiter at once, which may start another probe.
    const std::vector<std::weak_ptr<Verdict>> open = std::exchange(openVerdicts(), {});
    for (const std::weak_ptr<Verdict> &waiting : open) {
        if (const std::shared_ptr<Verdict> verdict = waiting.lock())
            verdict->setValue(std::nullopt);
    }
}

int ConnectivityProbe::answersRead()
{
    return g_answersRead.load();
}
