#pragma once

// The item editor's variation groups as editable drafts: a group (a choice such as a size),
// its options, and the add-on groups an option carries (upgrade groups). Drafts are read from,
// snapshotted into and handed to the save as group maps of one shape; keys beginning with "_"
// stay inside the editor. A picked, not yet uploaded image travels in such a map as base64
// text under "_imageBytes".

#include "app_export.h"
#include "screen_models/edit_menu/editor_text_field.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace variationdraft {

// An integer as it is, another number truncated, else text parsed as a decimal integer with
// an optional sign; `fallback` when that fails or the value is missing.
APP_EXPORT qint64 readInt(const bj::value *value, qint64 fallback);
// The integer of a trimmed text (optional sign), or `fallback`.
APP_EXPORT qint64 textInt(const QString &text, qint64 fallback);
// A stored option image's time: ISO 8601 text (trimmed); none for empty or unreadable text.
APP_EXPORT std::optional<QDateTime> optionImageDateTime(const bj::value *value);
// Milliseconds since the epoch as text, "" without a time.
APP_EXPORT QString imageVersionToken(const std::optional<QDateTime> &time);
// "_imageBytes" and "_imageFileName" of a map, and their writing.
APP_EXPORT std::optional<QByteArray> pickedBytes(const bj::object &map);
APP_EXPORT std::optional<QString> pickedFileName(const bj::object &map);
APP_EXPORT void writePicked(bj::object &map, const std::optional<QByteArray> &bytes,
                            const std::optional<QString> &fileName);

} // namespace variationdraft

class APP_EXPORT VariationUpgradeOptionDraft : public QObject
{
    Q_OBJECT
public:
    explicit VariationUpgradeOptionDraft(QObject *parent = nullptr);
    static VariationUpgradeOptionDraft *empty(QObject *parent);
    static VariationUpgradeOptionDraft *fromMap(const bj::object &map, QObject *parent);
    bj::object toMap() const;
    // Released after the current event, so a view still showing it is never left dangling.
    void dispose() { deleteLater(); }

    QString id;
    EditorTextField *nameCtrl;
    EditorTextField *priceDeltaCtrl;
};

class APP_EXPORT VariationUpgradeGroupDraft : public QObject
{
    Q_OBJECT
public:
    explicit VariationUpgradeGroupDraft(QObject *parent = nullptr);
    // Titled "Add-ons", 0 to 1 choices, one empty option.
    static VariationUpgradeGroupDraft *empty(QObject *parent);
    static VariationUpgradeGroupDraft *fromMap(const bj::object &map, QObject *parent);
    bj::object toMap() const;
    void dispose() { deleteLater(); }

    QString id;
    EditorTextField *titleCtrl;
    EditorTextField *minSelectCtrl;
    EditorTextField *maxSelectCtrl;
    QList<VariationUpgradeOptionDraft *> options;
};

class APP_EXPORT VariationOptionDraft : public QObject
{
    Q_OBJECT
public:
    explicit VariationOptionDraft(QObject *parent = nullptr);
    static VariationOptionDraft *empty(bool isDefault, QObject *parent);
    static VariationOptionDraft *fromMap(const bj::object &map, QObject *parent);
    bj::object toMap() const;
    QString imageVersionToken() const { return variationdraft::imageVersionToken(imageUpdatedAt); }
    void dispose() { deleteLater(); }

    QString id;
    EditorTextField *nameCtrl;
    // The full price in whole currency units; the default option of a single group shows the
    // item's base price.
    EditorTextField *priceCtrl;
    bool isDefault = false;
    bj::object priceBy; // carried unchanged
    QList<VariationUpgradeGroupDraft *> upgradeGroups;
    std::optional<QByteArray> imageBytes;
    std::optional<QString> imageFileName;
    QString imageUrl;
    std::optional<QDateTime> imageUpdatedAt;
    bool removeImage = false;
};

class APP_EXPORT VariationDraft : public QObject
{
    Q_OBJECT
public:
    explicit VariationDraft(QObject *parent = nullptr);
    // A free group: single choice, expanded, no options, no template.
    static VariationDraft *empty(QObject *parent);
    static VariationDraft *fromMap(const bj::object &map, QObject *parent);

    // A template id or name is set.
    bool usesTemplate() const;
    // The template does not exist on the back end yet ("local_…").
    bool isLocalTemplate() const;
    // Only the title is editable.
    bool isLinked() const { return usesTemplate() && !unlinkTemplate && !isLocalTemplate(); }

    // Keeps the title, hidePrice and the options' maps for a later return to the template.
    void captureLinkedSnapshot();
    // Puts the kept values back (the current options are released); nothing without a snapshot.
    void restoreLinkedSnapshot();
    void dispose() { deleteLater(); }

    QString id;
    EditorTextField *titleCtrl;
    QString templateId;
    EditorTextField *templateNameCtrl;
    bool unlinkTemplate = true;
    QString selectionType = QStringLiteral("single");
    bool hidePrice = false;
    bool optionsExpanded = true;
    EditorTextField *minSelectCtrl;
    EditorTextField *maxSelectCtrl;
    std::optional<QString> dependsOn;
    QList<VariationOptionDraft *> options;
    std::optional<bj::object> linkedSnapshot;
};

// One entry of the variation template list (id and name never empty).
struct APP_EXPORT VariationTemplate {
    QString id;
    QString name;
    QString selectionTitle;
    QString description;
};
