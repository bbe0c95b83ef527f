#pragma once

#include "app_export.h"
#include "models/restaurant_brand.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

// The brand form's messages; they go to the page, which outlives the dialog.
class APP_EXPORT BrandFormFeedback
{
public:
    virtual ~BrandFormFeedback();
    virtual void showInfo(QString message) = 0;
    virtual void showError(QString message) = 0;
};

// The add/edit form of a brand ("business" in its texts): texts, the logo, the limits and
// the save with its reloads.
class APP_EXPORT BrandFormModel : public QObject
{
    Q_OBJECT
public:
    enum class Field { name,
                       ownerName,
                       ownerContact,
                       contactNumber,
                       slug,
                       description,
                       sortOrder };
    enum class SaveOutcome {
        none,      // nothing happened, or a failure the form shows
        unchanged, // close with false: nothing to send
        saved,     // close with true
    };
    static const QString limitsMessage;
    static const QString logoRequiredMessage;
    static const QString unreadableImageMessage;

    BrandFormModel(std::optional<RestaurantBrand> brand, BrandFormFeedback *feedback, QObject *parent = nullptr);

    const std::optional<RestaurantBrand> &brand() const { return m_brand; }
    bool isEditing() const { return m_brand.has_value(); }
    QString text(Field field) const;
    void setText(Field field, const QString &text);
    // The type the brand carries (the picker starts from it).
    QString businessType() const { return m_businessType; }

    bool hasLogo() const;
    std::optional<QString> logoStatusText() const;
    const std::optional<QByteArray> &logoBytes() const { return m_logoBytes; }
    bool removesLogo() const { return m_removeLogo; }
    bool isSaving() const { return m_saving; }
    bool isPickingLogo() const { return m_picking; }
    const std::optional<QString> &logoError() const { return m_logoError; }
    const std::optional<QString> &formError() const { return m_formError; }
    // The text of the last failed save, which the type picker shows after its reload.
    const std::optional<QString> &saveError() const { return m_saveError; }

    // "007" → 7; blank or not a number → 0.
    static qint64 parseSortOrder(const QString &text);
    // The brand the form would send.
    RestaurantBrand draftBrand() const;

    QCoro::Task<void> pickLogo();
    void removeLogo();
    // Checks and sends; `businessType` is the picker's choice (empty for none).
    QCoro::Task<SaveOutcome> save(QString businessType);

Q_SIGNALS:
    void changed();
    // A failed save: the picker reloads with saveError().
    void saveFailed();

private:
    std::optional<RestaurantBrand> m_brand;
    BrandFormFeedback *m_feedback;
    QString m_texts[7];
    QString m_businessType;
    std::optional<QByteArray> m_logoBytes;
    bool m_removeLogo = false;
    bool m_saving = false;
    bool m_picking = false;
    std::optional<QString> m_logoError;
    std::optional<QString> m_formError;
    std::optional<QString> m_saveError;
};
