#pragma once

#include "app_export.h"

#include <QComboBox>
#include <QStyledItemDelegate>
#include <QVariant>

#include <functional>
#include <optional>

class QLabel;

// One entry of a pick list: its value and its text.
struct APP_EXPORT AppDropdownEntry {
    QVariant value;
    QString text;
};

// An entry as the open menu shows it: marked when its value equals the chosen one (so two
// entries of equal value are both marked, and a value matching none marks none).
struct APP_EXPORT AppDropdownMenuOption {
    QVariant value;
    QString text;
    bool selected = false;
};

APP_EXPORT QList<AppDropdownMenuOption> appDropdownMenuItems(const QList<AppDropdownEntry> &entries,
                                                             const std::optional<QVariant> &chosen);

// Paints the open menu's rows: the chosen ones tinted with the accent colour and checked.
class APP_EXPORT AppDropdownOptionDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int selectedRole = Qt::UserRole + 1;
    explicit AppDropdownOptionDelegate(double itemHeight, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // When false, rows are drawn as plain entries.
    void setDecorated(bool decorated) { m_decorated = decorated; }

private:
    double m_itemHeight;
    bool m_decorated = true;
};

// The compact pick list in a light grey frame (at least 48 high). Without onChanged it is
// disabled. The closed field shows the chosen entry's text, bold and dark, cut with an
// ellipsis.
class APP_EXPORT AppDropdownButton : public QComboBox
{
    Q_OBJECT
public:
    explicit AppDropdownButton(QWidget *parent = nullptr);

    void setEntries(const QList<AppDropdownEntry> &entries);
    QList<AppDropdownEntry> entries() const { return m_entries; }
    // Absent, or matching no entry: nothing is shown as chosen.
    void setValue(const std::optional<QVariant> &value);
    std::optional<QVariant> value() const { return m_value; }
    void setOnChanged(std::function<void(const QVariant &)> onChanged);
    void setHint(const QString &hint);
    void setMenuMaxHeight(double height);
    void setItemHeight(double height);
    void setDecorateItems(bool decorate);
    // Text the closed field shows for an entry; the entry's text when not set.
    void setSelectedItemBuilder(std::function<QString(const AppDropdownEntry &)> builder);
    AppDropdownOptionDelegate *optionDelegate() const { return m_delegate; }

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QList<AppDropdownEntry> m_entries;
    std::optional<QVariant> m_value;
    std::function<void(const QVariant &)> m_onChanged;
    std::function<QString(const AppDropdownEntry &)> m_selectedBuilder;
    QString m_hint;
    double m_menuMaxHeight = 420;
    bool m_applying = false;
    AppDropdownOptionDelegate *m_delegate;
};

// The form-field version: label above, the pick list, and the error text below.
class APP_EXPORT AppDropdownButtonFormField : public QWidget
{
    Q_OBJECT
public:
    struct Decoration {
        QString labelText;
        QString hintText;
        QString errorText;
    };

    explicit AppDropdownButtonFormField(QWidget *parent = nullptr);
    void setDecoration(const Decoration &decoration);
    AppDropdownButton *dropdown() const { return m_dropdown; }

private:
    QLabel *m_label;
    AppDropdownButton *m_dropdown;
    QLabel *m_error;
};
