#pragma once

#include "app_export.h"
#include "screen_models/deliveries/rider_form_model.h"
#include "utils/json/json.h"
#include "widgets/adaptive_admin_scaffold.h"
#include "widgets/line_icons.h"

#include <QCoroTask>
#include <QHash>
#include <QMetaType>
#include <QPointer>
#include <QSet>
#include <QValidator>

#include <optional>

class AdminEditorActionBar;
class AppIconButton;
class DeliverySkeleton;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QWidget;

// The value a rider form page is popped with: the rider as the server saved it.
struct APP_EXPORT RiderFormResult {
    bj::object rider;
};
Q_DECLARE_METATYPE(RiderFormResult)

// A money field takes digits, at most one point and at most two decimals; anything else is
// refused as it is typed (a comma never gets in).
class APP_EXPORT RiderMoneyValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override;
};

// The full page on which staff create a rider account or edit one: the tenant's rider quota
// (creating only), the identity and the vehicle-and-payout sections, and the save bar. Its
// state lives in RiderFormModel; the page closes with a RiderFormResult after a save, or
// without a result when it is left.
class APP_EXPORT RiderFormPage : public AdaptiveAdminScaffold
{
    Q_OBJECT
public:
    using Field = RiderFormModel::Field;

    static constexpr int compactBelowWidth = 620;
    static constexpr int sideBySideFromWidth = 980;

    // `rider`: the row to edit, or none to create a rider for `branchId`. Creating starts the
    // quota check at once.
    RiderFormPage(std::optional<bj::object> rider, std::optional<QString> branchId, QWidget *parent = nullptr);
    ~RiderFormPage() override;

    // Pushes a form over `context` and yields the saved rider, or nothing when the page was
    // left without saving (or could not be pushed).
    static QCoro::Task<std::optional<bj::object>> open(QWidget *context, std::optional<bj::object> rider,
                                                       std::optional<QString> branchId);

    RiderFormModel *model() const { return m_model; }
    QLineEdit *input(Field field) const { return m_inputs.value(int(field)); }
    // The message shown under the field now ("" when none).
    QString shownError(Field field) const;
    bool sectionsSideBySide() const { return m_sideBySide; }
    bool isCompact() const;

    // Fields per row of a section `width` wide: 3 from 900, 2 from 560, else 1.
    static int gridColumns(double width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    QWidget *buildSection(LineIcon icon, const QString &title, const QString &subtitle, QList<Field> fields);
    QWidget *buildField(Field field);
    void refresh();
    void arrange();
    void startSave();
    QCoro::Task<void> save();
    void leave();
    void closeWith(const std::optional<bj::object> &rider);

    RiderFormModel *m_model;
    QScrollArea *m_scroll = nullptr;
    QBoxLayout *m_sections = nullptr;
    QWidget *m_form = nullptr;
    QLabel *m_capacityLabel = nullptr;
    AppIconButton *m_refreshButton = nullptr;
    QWidget *m_backButton = nullptr;
    AdminEditorActionBar *m_actionBar = nullptr;
    DeliverySkeleton *m_actionSkeleton = nullptr;
    QHash<int, QLineEdit *> m_inputs;
    QHash<int, QLabel *> m_errors;
    QSet<int> m_touched;
    bool m_showAllErrors = false;
    bool m_sideBySide = false;
    bool m_arranged = false;
    bool m_closed = false;
};
