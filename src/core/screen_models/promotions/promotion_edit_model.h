#pragma once

#include "app_export.h"
#include "models/promo_admin.h"
#include "screen_models/promotions/promotion_action_options.h"

#include <QByteArray>
#include <QCoroTask>
#include <QMetaObject>
#include <QObject>
#include <QString>

#include <optional>

// What the banner editor asks of the page around it.
class APP_EXPORT PromotionEditUi
{
public:
    virtual ~PromotionEditUi() = default;
    // `sensitive`: a failure's text, cleaned before it is shown.
    virtual void showMessage(const QString &text, bool sensitive) = 0;
    virtual QCoro::Task<bool> confirmDelete(bool tenantWide) = 0;
    // The picked option's id; none when the sheet was dismissed.
    virtual QCoro::Task<std::optional<QString>> pickOption(BannerOptionSheetRequest request) = 0;
    // Leaves the editor: true saved, false deleted.
    virtual void close(bool result) = 0;
};

// The banner editor's state: scope, layout, the two image slots, visibility, the action with
// its target lists, and the save and delete flows.
class APP_EXPORT PromotionEditModel : public QObject
{
    Q_OBJECT
public:
    PromotionEditModel(PromotionEditUi *ui, std::optional<PromoAdmin> banner, QObject *parent = nullptr);
    ~PromotionEditModel() override;
    // Loads the targets and follows menu changes.
    void start();
    void dispose();

    const std::optional<PromoAdmin> &banner() const { return m_banner; }
    bool isNew() const { return !m_banner.has_value(); }
    bool tenantWide() const { return m_tenantWide; }
    bool visibleToCustomers() const { return m_visible; }
    QString bannerType() const { return m_bannerType; }
    bool isThin() const { return m_bannerType == u"THIN"; }
    bool layoutChanged() const;
    QString existingImageUrl(bool web) const;
    bool hasImage(bool web) const;
    const std::optional<QByteArray> &imageBytes(bool web) const { return web ? m_webBytes : m_mobileBytes; }
    bool processingImage(bool web) const { return web ? m_processingWeb : m_processingMobile; }
    bool isSaving() const { return m_saving; }
    bool isBusy() const { return m_saving || m_processingMobile || m_processingWeb; }
    // The phone slot's caption.
    QString mobileCaption() const;

    QString actionType() const { return m_actionType; }
    std::optional<QString> targetId() const { return m_targetId; }
    QString actionUrl() const { return m_actionUrl; }
    bool loadingTargets() const { return m_loadingTargets; }
    bool loadingBrands() const { return m_loadingBrands; }
    bool brandLoadFailed() const { return m_brandLoadFailed; }
    quint64 targetsGeneration() const { return m_generation; }
    const QList<BannerActionOption> &itemOptions() const { return m_itemOptions; }
    const QList<BannerActionOption> &categoryOptions() const { return m_categoryOptions; }
    const QList<BannerActionOption> &brandOptions() const { return m_brandOptions; }
    QList<BannerActionOption> optionsForSelectedType() const;
    bool selectedTargetLoading() const;
    QString actionTargetLabel() const;
    // The four action types as the type picker shows them.
    QList<BannerActionOption> actionTypeOptions() const;
    bool keepsBrandDestination() const;
    std::optional<QString> validateActionFields() const;
    std::optional<QString> mobileImageError() const;
    // The "data" part of a save.
    bj::object payloadForSave(qint64 displayOrder) const;

    void setTenantWide(bool on);
    void setVisibleToCustomers(bool on);
    void setBannerType(const QString &type);
    // The URL field's text, as typed.
    void setActionUrl(const QString &text);
    // As the pickers do: a new type clears the target (and the URL unless it is a URL).
    void chooseActionType(const QString &type);
    void chooseTarget(const QString &id);

    QCoro::Task<void> loadActionTargets();
    QCoro::Task<void> pickActionType();
    QCoro::Task<void> pickActionTarget();
    QCoro::Task<void> pickImage(bool web);
    QCoro::Task<void> save();
    QCoro::Task<void> deleteBanner();

Q_SIGNALS:
    void changed();

private:
    bool alive() const { return !m_disposed; }
    QCoro::Task<void> loadBrandOptions(QString token, quint64 generation);
    QCoro::Task<std::optional<QByteArray>> prepareImageBytes(QByteArray bytes, bool web);
    QCoro::Task<qint64> fetchNextDisplayOrder(QString token, QString branch);

    PromotionEditUi *m_ui;
    std::optional<PromoAdmin> m_banner;
    bool m_tenantWide = false;
    bool m_visible = true;
    QString m_bannerType = QStringLiteral("STANDARD");
    std::optional<QByteArray> m_mobileBytes;
    std::optional<QByteArray> m_webBytes;
    bool m_processingMobile = false;
    bool m_processingWeb = false;
    bool m_saving = false;

    QString m_actionType;
    std::optional<QString> m_targetId;
    QString m_actionUrl;
    QList<BannerActionOption> m_itemOptions;
    QList<BannerActionOption> m_categoryOptions;
    QList<BannerActionOption> m_brandOptions;
    bool m_loadingTargets = false;
    bool m_loadingBrands = true;
    bool m_brandLoadFailed = false;
    quint64 m_generation = 0;
    QMetaObject::Connection m_catalogChanges;
    bool m_disposed = false;
};
