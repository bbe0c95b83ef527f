#include "widgets/eligible_rider_picker.h"

#include "theme/app_typography.h"
#include "api/admin_api_service.h"
#include "navigation/app_navigator.h"
#include "utils/async/detached.h"
#include "navigation/app_dialog.h"
#include "navigation/destructive_control.h"
#include "widgets/app_loading_buttons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace {

QString firstText(const bj::object &map, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys) {
        const bj::value *value = map.if_contains(key);
        const QString text = value ? jsonread::text(value).trimmed() : QString();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString failureText(std::exception_ptr error)
{
    return exceptionText(error, QStringLiteral("Unable to load riders."));
}

class EligibleRiderPickerDialog : public AppDialog
{
public:
    EligibleRiderPickerDialog(EligibleRiderLoader loader, const QString &title, bool allowDispatch,
                              const std::optional<QString> &subtitle)
        : m_loader(std::move(loader))
    {
        setObjectName(QStringLiteral("eligible-rider-picker"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 22, 24, 18);
        layout->setSpacing(10);
        auto *heading = new QLabel(title, this);
        heading->setTextFormat(Qt::PlainText);
        heading->setObjectName(QStringLiteral("eligible-rider-picker-title"));
        AppTypography::apply(heading, 18, 900);
        heading->setVisible(!title.isEmpty());
        layout->addWidget(heading);
        if (subtitle) {
            auto *sub = new QLabel(*subtitle, this);
            sub->setTextFormat(Qt::PlainText);
            sub->setObjectName(QStringLiteral("eligible-rider-picker-subtitle"));
            sub->setWordWrap(true);
            AppTypography::apply(sub, 13, 600);
            layout->addWidget(sub);
        }
        m_status = new QLabel(this);
        m_status->setTextFormat(Qt::PlainText);
        m_status->setObjectName(QStringLiteral("eligible-rider-picker-status"));
        m_status->setWordWrap(true);
        layout->addWidget(m_status);
        m_list = new QListWidget(this);
        m_list->setObjectName(QStringLiteral("eligible-rider-picker-list"));
        m_list->setAccessibleName(QStringLiteral("Eligible riders"));
        layout->addWidget(m_list, 1);

        auto *actions = new QHBoxLayout;
        m_retry = new AppTextButton(QStringLiteral("Retry"), this);
        m_retry->setObjectName(QStringLiteral("eligible-rider-picker-retry"));
        m_retry->setOnPressed([this] { reload(); });
        actions->addWidget(m_retry);
        if (allowDispatch) {
            auto *dispatch = new AppOutlinedButton(QStringLiteral("Dispatch without assigning"), this);
            dispatch->setObjectName(QStringLiteral("eligible-rider-picker-dispatch"));
            DestructiveControl::mark(dispatch);
            dispatch->setOnPressed([this] {
                m_dispatchOnly = true;
                accept();
            });
            actions->addWidget(dispatch);
        }
        actions->addStretch(1);
        auto *cancel = new AppTextButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("eligible-rider-picker-cancel"));
        cancel->setOnPressed([this] { reject(); });
        actions->addWidget(cancel);
        m_assign = new AppElevatedButton(QStringLiteral("Assign"), this);
        m_assign->setObjectName(QStringLiteral("eligible-rider-picker-assign"));
        m_assign->setOnPressed([this] { choose(); });
        actions->addWidget(m_assign);
        layout->addLayout(actions);

        connect(m_list, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
        connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { choose(); });
        reload();
    }

    bool dispatchOnly() const { return m_dispatchOnly; }
    QString chosenRiderId() const { return m_chosen; }

private:
    void reload() { runDetached(runLoad(), "eligible riders load"); }

    QCoro::Task<void> runLoad()
    {
        QPointer<EligibleRiderPickerDialog> self(this);
        const quint64 generation = ++m_generation;
        m_riders.clear();
        m_list->clear();
        m_status->setText(QStringLiteral("Loading riders…"));
        m_retry->setVisible(false);
        updateButtons();
        QList<EligibleRiderChoice> riders;
        std::exception_ptr error;
        try {
            QCoro::Task<QList<EligibleRiderChoice>> loading = m_loader();
            riders = co_await std::move(loading);
        } catch (...) {
            error = std::current_exception();
        }
        if (!self || generation != m_generation)
            co_return;
        if (error) {
            m_status->setText(failureText(error));
            m_retry->setVisible(true);
            co_return;
        }
        m_riders = riders;
        m_status->setText(riders.isEmpty() ? QStringLiteral("No eligible riders right now.") : QString());
        m_status->setVisible(riders.isEmpty());
        for (const EligibleRiderChoice &rider : riders) {
            QString line = rider.name;
            if (!rider.phone.isEmpty())
                line += QStringLiteral(" · ") + rider.phone;
            if (!rider.selectable && !rider.reason.isEmpty())
                line += QStringLiteral(" (") + rider.reason + u')';
            auto *item = new QListWidgetItem(line, m_list);
            if (!rider.selectable)
                item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
        }
        updateButtons();
    }

    void updateButtons()
    {
        const int row = m_list->currentRow();
        m_assign->setEnabled(row >= 0 && row < m_riders.size() && m_riders.at(row).selectable);
    }

    void choose()
    {
        const int row = m_list->currentRow();
        if (row < 0 || row >= m_riders.size() || !m_riders.at(row).selectable)
            return;
        m_chosen = m_riders.at(row).riderId;
        accept();
    }

    EligibleRiderLoader m_loader;
    QLabel *m_status = nullptr;
    QListWidget *m_list = nullptr;
    AppTextButton *m_retry = nullptr;
    AppElevatedButton *m_assign = nullptr;
    QList<EligibleRiderChoice> m_riders;
    quint64 m_generation = 0;
    bool m_dispatchOnly = false;
    QString m_chosen;
};

} // namespace

EligibleRiderChoice EligibleRiderChoice::fromMap(const bj::object &map)
{
    EligibleRiderChoice choice;
    choice.riderId = firstText(map, {"id", "riderId"});
    choice.name = firstText(map, {"fullName", "name"});
    if (choice.name.isEmpty())
        choice.name = QStringLiteral("Rider");
    choice.phone = firstText(map, {"phone", "phoneNumber"});
    const bj::value *eligible = map.if_contains("eligible");
    if (!eligible)
        eligible = map.if_contains("isEligible");
    const bool refused = eligible && eligible->is_bool() && !eligible->get_bool();
    choice.selectable = !choice.riderId.isEmpty() && !refused;
    choice.reason = firstText(map, {"reason", "ineligibleReason"});
    return choice;
}

QCoro::Task<std::optional<RiderPickerResult>> showEligibleRiderPicker(QWidget *context, EligibleRiderLoader loader,
                                                                      QString title,
                                                                      bool allowDispatchWithoutAssigning,
                                                                      std::optional<QString> subtitle)
{
    auto *dialog = new EligibleRiderPickerDialog(std::move(loader), title, allowDispatchWithoutAssigning, subtitle);
    AppNavigator *navigator = context ? AppNavigator::of(context) : nullptr;
    if (!dialog->open(navigator)) {
        delete dialog;
        co_return std::nullopt;
    }
    QPointer<EligibleRiderPickerDialog> guard(dialog);
    QCoro::Task<int> finishing = dialog->awaitFinished();
    const int result = co_await std::move(finishing);
    if (result != AppDialog::Accepted || !guard)
        co_return std::nullopt;
    if (guard->dispatchOnly())
        co_return RiderPickerResult{std::nullopt};
    co_return RiderPickerResult{guard->chosenRiderId()};
}
