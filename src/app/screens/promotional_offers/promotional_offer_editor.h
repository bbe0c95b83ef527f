#pragma once

#include "app_export.h"
#include "screen_models/promotional_offers/promotional_offer_editor_model.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/line_icons.h"

#include <QDateTime>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class AdminEditorActionBar;
class MarketingSelectField;
class OfferPreviewCard;
class OfferToggleTile;
class OnboardingField;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

// A schedule tile: calendar icon, the label over the value, then "Clear" while a value is set
// (else a chevron). A click anywhere else picks.
class APP_EXPORT DateTile : public QWidget
{
    Q_OBJECT
public:
    DateTile(const QString &label, std::function<void()> onPick, QWidget *parent = nullptr);
    // The value's text; onClear absent: no clear button.
    void present(const QString &valueText, std::function<void()> onClear);
    QString valueText() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onPick;
    std::function<void()> m_onClear;
    QLabel *m_value;
    QWidget *m_clear;
    QWidget *m_chevron;
};

// Creates or changes one promotional offer, with a live preview. Closes with true after a
// successful save; the back button leaves without a result, also during a save.
class APP_EXPORT PromotionalOfferEditor : public AdaptiveAdminScaffold, public PromotionalOfferEditorUi
{
    Q_OBJECT
public:
    PromotionalOfferEditor(std::optional<PromotionalOffer> offer, PromotionalOfferMetadata metadata,
                           QList<Branch> branches, QWidget *parent = nullptr);
    ~PromotionalOfferEditor() override;

    PromotionalOfferEditorModel *model() const { return m_model; }
    const std::optional<PromotionalOffer> &offer() const { return m_offer; }
    // Two columns on tablets and desktops from 880 wide.
    static bool isWideArrangement(bool tabletOrDesktop, double width);
    bool isWide() const { return m_wide; }

    // Picks a local date-time: the date (1 January last year .. 1 January in ten years), then
    // the time on the dial; none when either is dismissed.
    QCoro::Task<std::optional<QDateTime>> pickDateTime(std::optional<QDateTime> current);

    // PromotionalOfferEditorUi
    void showWarning(const QString &text) override;
    void showSaveError(const QString &text) override;
    void closeSaved() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *section(LineIcon icon, const QString &title, const QString &subtitle, QWidget *content);
    QWidget *pair(QWidget *first, QWidget *second);
    OnboardingField *textField(PromotionalOfferEditorModel::Field field, const QString &label, const QString &hint,
                               qint64 maxLength, bool multiline = false, bool uppercase = false);
    QWidget *buildDetails();
    QWidget *buildDiscount();
    QWidget *buildRules();
    QWidget *buildSchedule();
    QWidget *buildBranches();
    void arrange();
    void refresh();
    void refreshBranchTiles();
    void pickInto(bool start);
    QCoro::Task<void> pickAndStore(bool start);
    QCoro::Task<void> openRewards();
    void placePriority();

    std::optional<PromotionalOffer> m_offer;
    PromotionalOfferEditorModel *m_model;
    bool m_wide = false;
    bool m_arranged = false;
    bool m_closed = false;
    bool m_applying = false;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_header = nullptr;
    QWidget *m_details = nullptr;
    QWidget *m_discount = nullptr;
    QWidget *m_rules = nullptr;
    QWidget *m_schedule = nullptr;
    QWidget *m_branchesSection = nullptr;
    // The two columns of the wide arrangement; none in the other.
    QPointer<QWidget> m_leftColumn;
    QPointer<QWidget> m_rightColumn;
    OfferPreviewCard *m_preview = nullptr;
    AdminEditorActionBar *m_actionBar = nullptr;
    QHash<PromotionalOfferEditorModel::Field, OnboardingField *> m_fields;
    QWidget *m_percentField = nullptr;
    QWidget *m_amountField = nullptr;
    QLabel *m_freeDeliveryNote = nullptr;
    QWidget *m_maxDiscountSlot = nullptr;
    MarketingSelectField *m_benefitSelect = nullptr;
    MarketingSelectField *m_triggerSelect = nullptr;
    MarketingSelectField *m_scopeSelect = nullptr;
    QBoxLayout *m_triggerPairSlot = nullptr;
    QVBoxLayout *m_priorityBelowSlot = nullptr;
    OfferToggleTile *m_autoApplyTile = nullptr;
    OfferToggleTile *m_stackableTile = nullptr;
    OfferToggleTile *m_activeTile = nullptr;
    DateTile *m_startTile = nullptr;
    DateTile *m_endTile = nullptr;
    QLabel *m_scopeNote = nullptr;
    QLabel *m_managerNote = nullptr;
    QLabel *m_retainedNote = nullptr;
    QWidget *m_branchGrid = nullptr;
    QLabel *m_noBranches = nullptr;
    QString m_branchTilesSignature;
    bool m_gridBranches = false;
};
