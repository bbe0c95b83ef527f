#pragma once

#include "app_export.h"
#include "screen_models/customer_engagement/engagement_editor_model.h"
#include "widgets/onboarding_form_dialog.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ActiveTogglePill;
class QCheckBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

// The labelled on/off row of the engagement forms. It shows `value` and never flips itself:
// a tap reports the opposite value and the caller shows the new one. Without a callback
// the switch is disabled. Assistive technologies see one labelled toggle.
class APP_EXPORT EngagementToggle : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(bool)>;

    EngagementToggle(const QString &label, bool value, OnChanged onChanged, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    bool value() const { return m_value; }
    // Shows another value (the caller's answer to a tap).
    void setValue(bool value);
    bool isToggleEnabled() const { return static_cast<bool>(m_onChanged); }
    ActiveTogglePill *pill() const { return m_pill; }

private:
    QString m_label;
    bool m_value;
    OnChanged m_onChanged;
    ActiveTogglePill *m_pill;
};

// "Customer updates & marketing" on the settings page: buttons that open the engagement editor
// for the selected brand's estimate, the shown branch's headline and the WhatsApp button, and
// push the notification presets and Meta pages. It keeps nothing: the buttons follow the
// session and the brand selection, and for anyone but an owner or a manager it takes no space.
class APP_EXPORT CustomerEngagementCard : public QWidget
{
    Q_OBJECT
public:
    explicit CustomerEngagementCard(std::optional<QString> branchId, QWidget *parent = nullptr);

    const std::optional<QString> &branchId() const { return m_branchId; }
    const QList<EngagementCardButton> &buttons() const { return m_buttons; }
    // The button's object name ("engagement-preparation", …).
    static QString buttonName(EngagementCardButton button);

    // Opens the editor over `context` and waits for it; the closing message, if any.
    static QCoro::Task<std::optional<QString>> openEditor(QWidget *context, EngagementEditorConfig config);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    static QCoro::Task<void> editFrom(QPointer<CustomerEngagementCard> self, EngagementEditorKind kind);

    std::optional<QString> m_branchId;
    QList<EngagementCardButton> m_buttons;
    bool m_built = false;
    QWidget *m_buttonRow = nullptr;
};

class EngagementDateTile;
class EngagementHeadlineEdit;
class EngagementPairRow;

// The engagement editor: one of the three settings in a form dialog that a click outside never
// closes. It closes with the save's message (or none) once saved, or with none on Cancel.
class APP_EXPORT EngagementEditorDialog : public OnboardingFormDialog
{
    Q_OBJECT
public:
    explicit EngagementEditorDialog(EngagementEditorConfig config, QWidget *parent = nullptr);
    ~EngagementEditorDialog() override;

    static OnboardingFormDialogOptions optionsFor(EngagementEditorKind kind);
    // Two fields side by side: at least 280 wide, and 14-point text at the user's scale no
    // bigger than 20 points.
    static bool pairsSideBySide(double width, double textScale);

    EngagementEditorModel *model() const { return m_model; }
    std::shared_ptr<std::optional<QString>> closingMessage() const { return m_message; }
    void done(int result) override;

private:
    void buildPreparation(QVBoxLayout *column);
    void buildWhatsApp(QVBoxLayout *column);
    void buildHeadline(QVBoxLayout *column);
    void rebuildPresets();
    void render();
    QCoro::Task<void> save();

    EngagementEditorModel *m_model;
    std::shared_ptr<std::optional<QString>> m_message = std::make_shared<std::optional<QString>>();
    QWidget *m_skeleton = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_reload = nullptr;
    EngagementToggle *m_toggle = nullptr;
    QLineEdit *m_minimum = nullptr;
    QLineEdit *m_maximum = nullptr;
    QCheckBox *m_website = nullptr;
    QCheckBox *m_mobile = nullptr;
    QLineEdit *m_number = nullptr;
    EngagementHeadlineEdit *m_headline = nullptr;
    EngagementDateTile *m_start = nullptr;
    EngagementDateTile *m_end = nullptr;
    QWidget *m_presetButtons = nullptr;
    QWidget *m_presets = nullptr;
    QStringList m_shownPresets;
    bool m_presetsBuilt = false;
};
