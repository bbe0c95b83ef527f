#pragma once

// The stock dialogs' inputs while they are open: the movement, count and transfer lines, the
// chosen type or destination and the reason. Each form reads the screen's stock (and, for
// transfers, its ingredients and settings) afresh whenever a choice is worked out, so a reload
// while a dialog is open changes what can be picked next, while every line keeps the balance it
// holds (and so the version it sends) until another is picked.

#include "app_export.h"
#include "models/branch.h"
#include "models/inventory.h"
#include "utils/inventory_movement_types.h"
#include "utils/json/json.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// One line of a movement or transfer.
struct APP_EXPORT InventoryMovementDraft {
    InventoryStockBalance balance;
    QString quantityText;
    QString costText;
};

// One counted line; the counted text starts as the balance's on-hand quantity.
struct APP_EXPORT InventoryCountDraft {
    InventoryStockBalance balance;
    QString countedText;
};

using InventoryStockSource = std::function<QList<InventoryStockBalance>()>;

// The balances of `stock`, in order, whose ingredient is `ownId` or chosen by no line.
APP_EXPORT QList<InventoryStockBalance> inventoryUnchosenBalances(const QList<InventoryStockBalance> &stock,
                                                                  const QStringList &chosenIds, const QString &ownId);
// An editable quantity prefill: six decimals at most, so an untouched line sends the balance as
// it is.
APP_EXPORT QString inventoryQuantityPrefill(double value);
// A threshold text that reads as a number not below 0; none otherwise.
APP_EXPORT std::optional<double> readInventoryThreshold(const QString &text);

class APP_EXPORT InventoryMovementForm : public QObject
{
    Q_OBJECT
public:
    InventoryMovementForm(InventoryStockSource stock, const InventoryStockBalance &first, const QString &initialType,
                          QObject *parent = nullptr);

    const QString &type() const { return m_type; }
    const InventoryMovementTypeInfo &typeInfo() const { return inventoryMovementTypeInfo(m_type); }
    const QList<InventoryMovementDraft> &lines() const { return m_lines; }
    const QString &reason() const { return m_reason; }
    // "Stock count" was picked: the dialog closes and the count dialog takes over.
    bool handOver() const { return m_handOver; }

    QList<InventoryStockBalance> choicesFor(int line) const;
    bool canAddLine() const;
    bool canRemoveLines() const { return m_lines.size() > 1; }
    bool canSave() const;

    // True when the dialog is to close for the hand-over.
    bool chooseType(const QString &code);
    void chooseIngredient(int line, const QString &ingredientId);
    void addLine();
    void removeLine(int line);
    void setQuantityText(int line, const QString &text);
    void setCostText(int line, const QString &text);
    void setReason(const QString &text);

    // The "lines" of the request, or none when a line does not read (every line is then dropped).
    // "unitCostMinor" only on receipts with a cost; a cost hidden by another type is not read.
    std::optional<bj::array> requestLines() const;

Q_SIGNALS:
    void changed();

private:
    QStringList chosenIds() const;

    InventoryStockSource m_stock;
    QString m_type;
    QList<InventoryMovementDraft> m_lines;
    QString m_reason;
    bool m_handOver = false;
};

class APP_EXPORT InventoryCountForm : public QObject
{
    Q_OBJECT
public:
    static inline const QString defaultReason = QStringLiteral("Stock count");

    InventoryCountForm(InventoryStockSource stock, const InventoryStockBalance &first, QObject *parent = nullptr);

    const QList<InventoryCountDraft> &lines() const { return m_lines; }
    const QString &reason() const { return m_reason; }
    // The type picked to hand back to the movement dialog; empty while none was.
    const QString &handOverType() const { return m_handOverType; }

    QList<InventoryStockBalance> choicesFor(int line) const;
    bool canAddLine() const;
    bool canRemoveLines() const { return m_lines.size() > 1; }

    // True when the dialog is to close for the hand-over ("STOCK_COUNT" and "" keep it open).
    bool chooseType(const QString &code);
    // The line's balance becomes the picked one and its counted text that balance's quantity.
    void chooseIngredient(int line, const QString &ingredientId);
    void addLine();
    void removeLine(int line);
    void setCountedText(int line, const QString &text);
    void setReason(const QString &text);

    // Counted lines (no version), or none when a count does not read as a number not below 0.
    std::optional<bj::array> requestLines() const;

Q_SIGNALS:
    void changed();

private:
    QStringList chosenIds() const;

    InventoryStockSource m_stock;
    QList<InventoryCountDraft> m_lines;
    QString m_reason = defaultReason;
    QString m_handOverType;
};

class APP_EXPORT InventoryTransferForm : public QObject
{
    Q_OBJECT
public:
    struct Sources {
        QString branchId; // the source branch
        InventoryStockSource stock;
        std::function<QList<InventoryIngredient>()> ingredients;
        std::function<std::optional<InventoryBranchSettings>()> settings;
    };
    enum class Opening { ready,
                         noDestination,   // nothing happens
                         noCompatiblePair // "No ingredient is compatible with another accessible branch."
    };

    // Destinations: the branches other than the source, in order; the first with a compatible
    // balance becomes the destination and that balance the first line.
    InventoryTransferForm(Sources sources, const QList<Branch> &branches, QObject *parent = nullptr);
    Opening opening() const { return m_opening; }

    // An ingredient travels only to a branch of its brand scope; one missing from the
    // ingredients travels nowhere.
    bool compatible(const InventoryStockBalance &balance, const Branch &branch) const;

    const QList<Branch> &destinations() const { return m_destinations; }
    const Branch &destination() const { return m_destinations.at(m_destination); }
    const QList<InventoryMovementDraft> &lines() const { return m_lines; }
    const QString &reason() const { return m_reason; }

    // The destinations every line's balance is compatible with.
    QList<Branch> destinationChoices() const;
    QList<InventoryStockBalance> choicesFor(int line) const;
    bool canAddLine() const;
    bool canRemoveLines() const { return m_lines.size() > 1; }
    bool canSave() const;

    void chooseDestination(const QString &branchId);
    void chooseIngredient(int line, const QString &ingredientId);
    // A line for the first compatible balance no line holds; nothing when there is none.
    void addLine();
    void removeLine(int line);
    void setQuantityText(int line, const QString &text);
    void setReason(const QString &text);

    // The lines of the request, or none when a quantity is missing, not above 0, or beyond the
    // balance while the branch does not allow negative stock.
    std::optional<bj::array> requestLines() const;

Q_SIGNALS:
    void changed();

private:
    struct Compatibility;
    Compatibility compatibility() const;
    bool allowNegativeStock() const;
    QStringList chosenIds() const;

    Sources m_sources;
    QList<Branch> m_destinations;
    qsizetype m_destination = 0;
    QList<InventoryMovementDraft> m_lines;
    QString m_reason;
    Opening m_opening = Opening::noDestination;
};
