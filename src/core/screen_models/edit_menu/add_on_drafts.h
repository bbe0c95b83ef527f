#pragma once

// The item editor's add-on groups: the templates as the editor reads them (plain values) and the
// item's groups as editable drafts. A group is custom (no template), linked (only refers to its
// template, shown read-only) or unlinked (the template's values copied and edited freely).

#include "app_export.h"
#include "screen_models/edit_menu/editor_text_field.h"
#include "screen_models/edit_menu/variation_drafts.h"
#include "utils/json/json.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace addondraft {

// Add-on records carry their numbers as variation records do.
using variationdraft::readInt;
using variationdraft::textInt;
// A bool as it is, a number when not 0, text "true", "1" or "yes" (trimmed, any case); none for
// a missing value or empty text.
APP_EXPORT std::optional<bool> readFlag(const bj::value *value);
// A stored option's order: "sortOrder", else "displayOrder", else 0.
APP_EXPORT qint64 optionOrder(const bj::object &map);

} // namespace addondraft

struct APP_EXPORT AddonOptionPreview {
    QString id;
    QString name;
    qint64 priceDelta = 0;
    QString imageUrl;
    std::optional<QDateTime> imageUpdatedAt;

    static AddonOptionPreview fromMap(const bj::object &map);
};

// An add-on group template as the editor sees it.
struct APP_EXPORT AddonGroupDraft {
    QString id;
    QString name;
    qint64 minSelect = 0;
    qint64 maxSelect = 0;
    qint64 sortOrder = 0;
    bool isRequired = false;
    QList<AddonOptionPreview> options;

    static AddonGroupDraft fromMap(const bj::object &map);
    AddonGroupDraft copyWith(QList<AddonOptionPreview> withOptions) const;
};

class APP_EXPORT ItemAddOnOptionDraft : public QObject
{
    Q_OBJECT
public:
    explicit ItemAddOnOptionDraft(QObject *parent = nullptr);
    static ItemAddOnOptionDraft *empty(QObject *parent);
    static ItemAddOnOptionDraft *fromPreview(const AddonOptionPreview &preview, QObject *parent);
    static ItemAddOnOptionDraft *fromMap(const bj::object &map, QObject *parent);
    bj::object toMap() const;
    QString imageVersionToken() const;
    void dispose() { deleteLater(); }

    QString id;
    EditorTextField *nameCtrl;
    EditorTextField *priceCtrl; // whole currency units
    std::optional<QByteArray> imageBytes;
    std::optional<QString> imageFileName;
    QString imageUrl;
    std::optional<QDateTime> imageUpdatedAt;
    bool removeImage = false;
};

class APP_EXPORT ItemAddOnDraft : public QObject
{
    Q_OBJECT
public:
    // The stored values of a group read from an item.
    struct Stored {
        QString applicableItemType;
        QString id;
        bool isRequired = false;
        qint64 maxSelect = 1;
        qint64 minSelect = 0;
        QString title;
        QList<ItemAddOnOptionDraft *> options; // taken over
        QString templateId;
        QString templateName;
    };

    explicit ItemAddOnDraft(QObject *parent = nullptr);
    // A new custom group under a local id.
    static ItemAddOnDraft *empty(const QString &id, QObject *parent);
    static ItemAddOnDraft *fromTemplate(const AddonGroupDraft &tmpl, QObject *parent);
    static ItemAddOnDraft *fromExistingLinkedTemplate(Stored stored, QObject *parent);
    static ItemAddOnDraft *fromExistingCustom(Stored stored, QObject *parent);

    bool usesTemplate() const { return !templateId.trimmed().isEmpty(); }
    bool isTemplateLinked() const { return usesTemplate() && !unlinkTemplate; }

    void captureLinkedSnapshot();
    // Puts the kept values back (the current options are released); nothing without a snapshot.
    void restoreLinkedSnapshot();
    void dispose() { deleteLater(); }

    QString templateId;
    QString id;
    EditorTextField *templateNameCtrl;
    EditorTextField *titleCtrl;
    EditorTextField *minSelectCtrl;
    EditorTextField *maxSelectCtrl;
    bool isRequired = false;
    QString applicableItemType = QStringLiteral("PIZZA");
    bool unlinkTemplate = true;
    bool optionsExpanded = true;
    QList<ItemAddOnOptionDraft *> options;
    std::optional<bj::object> linkedSnapshot;
};
