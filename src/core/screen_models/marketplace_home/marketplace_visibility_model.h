#pragma once

// The state of the "Marketplace visibility" card: the stored settings, the edited values and
// one load or save at a time. Only the tenant owner may load or save; an answer that arrives
// for another tenant is dropped.

#include "app_export.h"
#include "models/marketplace_visibility_settings.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class APP_EXPORT MarketplaceVisibilityModel : public QObject
{
    Q_OBJECT
public:
    explicit MarketplaceVisibilityModel(QObject *parent = nullptr);

    const std::optional<MarketplaceVisibilitySettings> &loaded() const { return m_loaded; }
    const QString &mode() const { return m_mode; }
    bool showTooFar() const { return m_showTooFar; }
    bool isBusy() const { return m_busy; }
    bool isSaving() const { return m_saving; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isDirty() const;

    void setMode(const QString &mode);
    void setShowTooFar(bool show);

    // Whether the card is still shown; a result for a card that is gone changes nothing.
    void setShownCheck(std::function<bool()> shown) { m_shown = std::move(shown); }
    // Where "Visibility settings saved." goes.
    void setSuccessSink(std::function<void(QString)> sink) { m_success = std::move(sink); }

    QCoro::Task<void> run(bool save);

Q_SIGNALS:
    void changed();

private:
    bool shown() const { return !m_shown || m_shown(); }

    std::optional<MarketplaceVisibilitySettings> m_loaded;
    QString m_mode = QStringLiteral("ALL_BRANCHES");
    bool m_showTooFar = true;
    bool m_busy = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    std::function<bool()> m_shown;
    std::function<void(QString)> m_success;
};
