#pragma once

#include "app_export.h"
#include "screen_models/walk_in/item_configurator_state.h"

#include <QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;
class AppElevatedButton;

// A value with a minus and a plus button; a button without its action is grey and inert.
class APP_EXPORT QuantityStepper : public QWidget
{
    Q_OBJECT
public:
    explicit QuantityStepper(bool compact, QWidget *parent = nullptr);

    void setValue(int value, bool canDecrease, bool canIncrease = true);
    QToolButton *decreaseButton() const { return m_minus; }
    QToolButton *increaseButton() const { return m_plus; }

Q_SIGNALS:
    void decreased();
    void increased();

private:
    QToolButton *m_minus = nullptr;
    QLabel *m_value = nullptr;
    QToolButton *m_plus = nullptr;
};

// The item configurator: the item with its unit price, its option groups as tiles, the quantity,
// the line total with the reason the line cannot be added yet, and the add (or update) button.
// It closes with the configured line, or with none.
class APP_EXPORT ItemConfigurator : public QWidget
{
    Q_OBJECT
public:
    ItemConfigurator(walkin::WalkInMenuItem item, std::optional<walkin::WalkInCartLine> initialLine, bool inSheet,
                     QWidget *parent = nullptr);

    const walkin::ItemConfiguratorState &state() const { return m_state; }
    bool isEditing() const { return m_editing; }

    // Opens the configurator as a dialog on windows 640 wide or more, else as a bottom sheet,
    // and waits for its line.
    static QCoro::Task<std::optional<walkin::WalkInCartLine>>
    present(QWidget *context, walkin::WalkInMenuItem item, std::optional<walkin::WalkInCartLine> initialLine);

Q_SIGNALS:
    void closeRequested(std::optional<walkin::WalkInCartLine> line);

private:
    void rebuildGroups();
    void refresh();

    walkin::ItemConfiguratorState m_state;
    bool m_editing;
    bool m_compact;
    QLabel *m_price = nullptr;
    QVBoxLayout *m_groups = nullptr;
    QuantityStepper *m_stepper = nullptr;
    QLabel *m_total = nullptr;
    QLabel *m_message = nullptr;
    AppElevatedButton *m_submit = nullptr;
};
