#pragma once

// The option template editor's state: the template's details, its options (with a variation
// option's upgrade groups), the load of an existing template's options, the rule that keeps a
// variation template's first option the default at price 0, and the save, which creates a new
// template in one request or updates an existing one and brings its options into line.

#include "app_export.h"
#include "screen_models/edit_menu/editor_text_field.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

enum class TemplateKind { addonGroup,
                          variation };

// How the editor is opened.
struct APP_EXPORT EditTemplateScreen {
    TemplateKind kind = TemplateKind::addonGroup;
    std::optional<QString> templateId; // none or blank: a new template
    QString initialName;
    QString initialSelectionTitle;
    QString initialDescription;
    qint64 initialMinSelect = 0;
    qint64 initialMaxSelect = 1;
    qint64 sortOrder = 0;
    QString applicableItemType = QStringLiteral("PIZZA");

    bool isNew() const { return !templateId || templateId->trimmed().isEmpty(); }
};

class APP_EXPORT EditableUpgradeOption : public QObject
{
    Q_OBJECT
public:
    explicit EditableUpgradeOption(QObject *parent = nullptr);
    static EditableUpgradeOption *fromMap(const bj::object &map, QObject *parent);

    QString id;
    EditorTextField *nameCtrl;
    EditorTextField *priceCtrl;
};

class APP_EXPORT EditableUpgradeGroup : public QObject
{
    Q_OBJECT
public:
    explicit EditableUpgradeGroup(QObject *parent = nullptr);
    // "Add-ons", 0 to 1, one empty option.
    static EditableUpgradeGroup *empty(QObject *parent);
    static EditableUpgradeGroup *fromMap(const bj::object &map, QObject *parent);

    QString id;
    EditorTextField *titleCtrl;
    EditorTextField *minCtrl;
    EditorTextField *maxCtrl;
    QList<EditableUpgradeOption *> options;
};

class APP_EXPORT EditableTemplateOption : public QObject
{
    Q_OBJECT
public:
    explicit EditableTemplateOption(QObject *parent = nullptr);
    static EditableTemplateOption *empty(qint64 sortOrder, QObject *parent);

    bool hasNewImage() const { return imageBytes && !imageBytes->isEmpty(); }
    QString imageVersionToken() const;

    QString id;
    EditorTextField *nameCtrl;
    EditorTextField *priceCtrl;
    qint64 sortOrder = 1;
    bj::object attributes;
    QList<EditableUpgradeGroup *> upgradeGroups;
    std::optional<QByteArray> imageBytes;
    std::optional<QString> imageFileName;
    QString imageUrl;
    std::optional<QDateTime> imageUpdatedAt;
    bool removeImage = false;
};

// What the editor asks of its page.
class APP_EXPORT EditTemplateUi
{
public:
    virtual ~EditTemplateUi() = default;
    // `sensitive` for failure texts that end in an error's text (shown cleaned).
    virtual void showSnack(const QString &message, bool sensitive) = 0;
    // The page closes with this result (true after a save).
    virtual void closeEditor(bool result) = 0;
};

class APP_EXPORT EditTemplateModel : public QObject
{
    Q_OBJECT
public:
    EditTemplateModel(EditTemplateScreen screen, EditTemplateUi *ui, QObject *parent = nullptr);

    // Fills the details; a new template gets one empty option, an existing one loads its own.
    void start();
    // The page closed: later answers change nothing.
    void close();
    bool isClosed() const { return m_closed; }

    const EditTemplateScreen &screen() const { return m_screen; }
    bool isVariation() const { return m_screen.kind == TemplateKind::variation; }
    EditorTextField *nameCtrl() const { return m_nameCtrl; }
    EditorTextField *selectionTitleCtrl() const { return m_selectionTitleCtrl; }
    EditorTextField *descriptionCtrl() const { return m_descriptionCtrl; }
    EditorTextField *minSelectCtrl() const { return m_minSelectCtrl; }
    EditorTextField *maxSelectCtrl() const { return m_maxSelectCtrl; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const QList<EditableTemplateOption *> &options() const { return m_options; }
    const QStringList &loadedOptionIds() const { return m_loadedOptionIds; }

    // An integer as it is, another number truncated, else text parsed as an integer.
    static qint64 asInt(const bj::value *value, qint64 fallback = 0);
    static QList<EditableUpgradeGroup *> editableUpgradeGroupsFromRaw(const bj::value *raw, QObject *parent);

    QCoro::Task<void> loadOptions();
    void enforceVariationTemplateDefault();
    bool isDefaultVariationOption(int index) const;
    void addOption();
    void removeOption(int index);
    void addUpgradeGroup(EditableTemplateOption *option);
    void removeUpgradeGroup(EditableTemplateOption *option, EditableUpgradeGroup *group);
    void addUpgradeOption(EditableUpgradeGroup *group);
    void removeUpgradeOption(EditableUpgradeGroup *group, EditableUpgradeOption *option);

    QCoro::Task<void> save();
    // The options in order with their positions renumbered; AdminApiException with the message.
    QList<EditableTemplateOption *> normalizedOptions();
    // A variation option's "upgradeGroups"; AdminApiException with the message.
    bj::array buildUpgradeGroupsPayload(const EditableTemplateOption *option) const;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<QString> accessToken() const;
    // A saved template's options: changed ones updated one by one, removed ones deleted, new
    // ones added together (`ownerId`: the variation template or the add-on group).
    QCoro::Task<void> syncOptions(QString token, QString ownerId);
    QCoro::Task<void> updateVariationOption(QString token, const EditableTemplateOption *option, int position);
    QCoro::Task<void> updateAddonOption(QString token, const EditableTemplateOption *option, int position);
    bj::object variationOptionMap(const EditableTemplateOption *option, int position) const;
    qint64 optionPrice(const EditableTemplateOption *option, int position) const;
    void showSnack(const QString &message, bool sensitive = false);

    EditTemplateScreen m_screen;
    EditTemplateUi *m_ui;
    bool m_started = false;
    bool m_closed = false;
    EditorTextField *m_nameCtrl;
    EditorTextField *m_selectionTitleCtrl;
    EditorTextField *m_descriptionCtrl;
    EditorTextField *m_minSelectCtrl;
    EditorTextField *m_maxSelectCtrl;
    bool m_loading = false;
    bool m_saving = false;
    QList<EditableTemplateOption *> m_options;
    QStringList m_loadedOptionIds;
};
