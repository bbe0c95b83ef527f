#pragma once

#include "support/order_services_fixture.h"

#include "platform/url_launcher.h"
#include "screen_models/live_orders/live_order_actions.h"
#include "screen_models/live_orders/live_orders_board_model.h"
#include "screen_models/live_orders/live_orders_incoming_prompt.h"
#include "utils/json/json.h"

#include <QHash>
#include <QList>
#include <QPromise>
#include <QString>
#include <QUrl>

#include <memory>

// Records the links asked for; opens what the test says.
class RecordingLauncher : public UrlLauncher
{
public:
    bool answer = true;
    QList<QUrl> opened;

    QCoro::Task<bool> canOpen(QUrl) override { co_return bool(answer); }
    QCoro::Task<bool> open(QUrl url) override
    {
        opened.append(url);
        co_return bool(answer);
    }
};

// A signed-in staff member with branch A selected, three branches listed (A "Gulberg",
// B "DHA", C "Clifton"), a loopback back end whose "NEW" listing answers per branch, in-memory
// stores and a fake clock.
class PromptFixture : public OrderServicesFixture
{
public:
    // `profileExtra`: further members of the saved profile, JSON without braces.
    explicit PromptFixture(const QString &role = QStringLiteral("TENANT_OWNER"),
                           const QByteArray &profileExtra = {});
    ~PromptFixture();

    // The waiting orders of a branch (a JSON array).
    void setWaiting(const QString &branchId, const QByteArray &rowsJson);
    void setDetails(const QString &orderId, FakeBackend::Reply reply);
    void setStatusReply(const QString &orderId, FakeBackend::Reply reply);
    void muteBranches(const QStringList &ids);
    // Branch ids whose waiting orders were listed, in request order.
    QStringList listedBranches() const;
    QList<FakeBackend::RecordedRequest> statusRequests(const QString &orderId) const;

    RecordingLauncher launcher;

private:
    QHash<QString, QByteArray> m_waiting;
};

// Answers the prompt's dialogs from a script and records what they were shown.
class ScriptedPromptUi : public IncomingPromptUi, public LiveOrdersUi
{
public:
    // One answer per prompt in turn; the last repeats.
    QStringList results{QString()};
    // While set, each prompt stays up until release() (as a user who has not answered yet).
    bool hold = false;
    void release();
    bool approve = false;
    std::optional<QString> reason;
    QList<IncomingOrderPromptView> prompts;
    QList<OnlinePaymentReviewRequest> reviews;
    int reasonsAsked = 0;

    QCoro::Task<QString> showIncomingOrder(IncomingOrderPromptView view) override;
    QCoro::Task<bool> reviewOnlinePayment(OnlinePaymentReviewRequest request) override;
    QCoro::Task<std::optional<QString>> promptCancelReason() override;
    QCoro::Task<bool> confirmDeliveryProgress(bool, QString) override { co_return true; }
    void openOrderDetails(QString, std::optional<QString>) override { }
    void openReceiptPrint(QString, bj::object) override { }

    QStringList promptedIds() const;

private:
    std::shared_ptr<QPromise<void>> m_held;
};

// A started board with the prompt wired to it, messages recorded.
struct PromptBoard {
    PromptBoard();
    ~PromptBoard();

    QStringList messageTexts() const;

    LiveOrdersBoardModel model;
    ScriptedPromptUi ui;
    LiveOrderActions actions{&model, &ui};
    LiveOrdersIncomingPrompt prompt{&model, &actions, &ui};
    QList<LiveOrderMessage> messages;
};
