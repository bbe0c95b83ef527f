#pragma once

#include "app_export.h"
#include "widgets/line_icons.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;
class AppElevatedButton;
class AppTextButton;

namespace walkin {
class WalkInOrderModel;
}

// An icon tile, a one-line title and a centred message for an empty list. It sizes itself from
// the height it is given: below 156 a compact form, below 118 a tiny one.
class APP_EXPORT WalkInEmptyState : public QWidget
{
    Q_OBJECT
public:
    enum class Form { normal,
                      compact,
                      tiny };
    struct Look {
        int tile;
        int icon;
        qreal titlePx;
        qreal messagePx;
        int messageLines;
    };
    // `lift` moves the block up from the middle by that share of the spare height.
    WalkInEmptyState(LineIcon icon, QString title, QString message, qreal lift = 0.0, QWidget *parent = nullptr);

    // An unbounded height counts as 240.
    static Form formFor(std::optional<int> height);
    static Look look(Form form);
    Form form() const { return formFor(height()); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    LineIcon m_icon;
    QString m_title;
    QString m_message;
    qreal m_lift;
};

// The basket and the order's details: type, table and guests, phone and address, payment,
// notes, the offline queue's strip, the lines with their steppers, the totals and the create
// (or save) button. It follows every composer change of the model; its text fields write back
// on each edit and are set from the model only when they differ.
class APP_EXPORT WalkInCartPanel : public QWidget
{
    Q_OBJECT
public:
    WalkInCartPanel(walkin::WalkInOrderModel *model, bool compact, QWidget *parent = nullptr);

    void refresh();
    // Below this height the lines and the order fields share it equally, the fields scrolling in
    // their half; from it the fields take what they need.
    static constexpr int splitBelow = 760;
    QScrollArea *linesArea() const { return m_linesScroll; }
    QScrollArea *footerArea() const { return m_footerScroll; }

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    // A line's "Edit item": the screen reopens the configurator for it.
    void editLineRequested(const QString &key);

private:
    QWidget *buildLine(int index);
    void shareHeight();

    QPointer<walkin::WalkInOrderModel> m_model;
    bool m_compact;
    bool m_applying = false;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    AppTextButton *m_clear = nullptr;
    AppTextButton *m_cancelEdit = nullptr;
    QVBoxLayout *m_lines = nullptr;
    QVBoxLayout *m_column = nullptr;
    QScrollArea *m_linesScroll = nullptr;
    QScrollArea *m_footerScroll = nullptr;
    int m_footerKey = -1;
    QList<QPushButton *> m_typeChips;
    QWidget *m_tableRow = nullptr;
    QLineEdit *m_table = nullptr;
    QLabel *m_guests = nullptr;
    QPushButton *m_guestMinus = nullptr;
    QLineEdit *m_phone = nullptr;
    QWidget *m_addressBox = nullptr;
    QPlainTextEdit *m_address = nullptr;
    QList<QPushButton *> m_paymentChips;
    QPlainTextEdit *m_notes = nullptr;
    QPushButton *m_pending = nullptr;
    QLabel *m_items = nullptr;
    QLabel *m_total = nullptr;
    AppElevatedButton *m_submit = nullptr;
};

// Stand-ins for the search box, the cart panel and the cart bar while the screen has no menu
// yet: their frames with grey blocks where the texts, fields, totals and buttons will sit.
APP_EXPORT QWidget *buildWalkInSearchSkeleton(bool compact);
APP_EXPORT QWidget *buildWalkInCartPanelSkeleton(bool compact);
APP_EXPORT QWidget *buildWalkInCartBarSkeleton(bool compact);
