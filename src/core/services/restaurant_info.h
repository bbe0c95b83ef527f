#pragma once

#include "app_export.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

// The restaurant name shown in the window title and on receipts.
class APP_EXPORT RestaurantInfo : public QObject
{
    Q_OBJECT
public:
    static const QString defaultName; // "Restaurant"

    static RestaurantInfo &instance();

    QString restaurantName() const { return m_restaurantName; }

    // The saved name; else the profile's (then saved); else the first accessible branch's
    // name (shown, not saved). Failures of the last step are ignored.
    QCoro::Task<void> load();
    // Trimmed; a non-empty name is saved and shown.
    QCoro::Task<void> saveRestaurantName(QString name);
    // Forgets the saved name and shows the default.
    QCoro::Task<void> clear();
    void reset();

Q_SIGNALS:
    void restaurantNameChanged(const QString &name);

private:
    RestaurantInfo() = default;
    void show(const QString &name);

    QString m_restaurantName = defaultName;
};
