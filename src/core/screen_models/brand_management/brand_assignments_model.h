#pragma once

#include "app_export.h"
#include "models/restaurant_brand.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <memory>

// Messages of the assignments dialog, shown on the page that opened it (they outlive the dialog).
class APP_EXPORT BrandAssignmentsFeedback
{
public:
    virtual ~BrandAssignmentsFeedback();
    virtual void showInfo(QString message) = 0;
    virtual void showError(QString message) = 0;
};

// The users assigned straight to one brand, and the owner's assign and unassign by user id.
class APP_EXPORT BrandAssignmentsModel : public QObject
{
    Q_OBJECT
public:
    BrandAssignmentsModel(RestaurantBrand brand, std::shared_ptr<BrandAssignmentsFeedback> feedback,
                          QObject *parent = nullptr);

    // Pieces between runs of white space and commas, trimmed, empty ones dropped; order and
    // repeats kept.
    static QStringList splitUserIds(const QString &text);

    const RestaurantBrand &brand() const { return m_brand; }
    const QList<RestaurantBrandAssignment> &assignments() const { return m_assignments; }
    bool isLoading() const { return m_loading; }
    bool isAssigning() const { return m_assigning; }
    QString userIdsText() const { return m_userIds; }
    void setUserIdsText(const QString &text) { m_userIds = text; }
    QString role() const { return m_role; }
    // "manager" or "staff"; an empty choice is "manager".
    void setRole(const QString &role);
    // The row's subtitle: email, phone and role that are not blank, joined by " • ".
    static QString subtitleOf(const RestaurantBrandAssignment &assignment);

    QCoro::Task<void> refresh();
    QCoro::Task<void> assign();
    QCoro::Task<void> remove(RestaurantBrandAssignment assignment);

Q_SIGNALS:
    void changed();
    // The typed ids were used; the field shows the cleared text.
    void userIdsCleared();

private:
    RestaurantBrand m_brand;
    std::shared_ptr<BrandAssignmentsFeedback> m_feedback;
    QList<RestaurantBrandAssignment> m_assignments;
    bool m_loading = true;
    bool m_assigning = false;
    QString m_userIds;
    QString m_role = QStringLiteral("manager");
};
