#pragma once

// The "Payment Methods" card of the settings page: cash on delivery as always on, then online
// and card payment, each with its switch, branch scope and (online) the account details.

#include "app_export.h"
#include "models/branch.h"
#include "screen_models/settings/tax_payment_settings_card_state.h"
#include "screens/settings/settings_layout_kit.h"
#include "widgets/kit/kit_next_turn.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

class QLineEdit;

class APP_EXPORT TaxPaymentSettingsCard : public SettingsCardFrame
{
    Q_OBJECT
public:
    TaxPaymentSettingsCard(std::optional<QString> branchId, QList<Branch> branches, bool maySelectBranch,
                           QWidget *parent = nullptr);
    ~TaxPaymentSettingsCard() override;

    TaxPaymentSettingsCardState *state() const { return m_state; }
    void setInputs(std::optional<QString> branchId, QList<Branch> branches, bool maySelectBranch);

    // A wallet for "ALL", banknotes for "CASH", a bank for "ONLINE", a card for "CARD", else a receipt.
    static LineIcon methodIcon(const QString &code);
    // The details stand two per line from this panel width.
    static constexpr int twoFieldWidth = 680;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString shapeKey() const;
    void refresh();
    void rebuild();
    QWidget *buildContent();
    QWidget *buildDraftPanel(const QString &method);
    void showTexts();

    TaxPaymentSettingsCardState *m_state;
    QWidget *m_body = nullptr;
    QString m_shape;
    QHash<QString, QLineEdit *> m_edits; // method + "/" + field
    bool m_muting = false;
    KitNextTurn m_refreshNext{this, [this] { refresh(); }};
};
