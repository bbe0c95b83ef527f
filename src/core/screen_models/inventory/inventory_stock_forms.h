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

#include <algorithm>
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

// What every stock dialog's form tells its dialog: changed() whenever a line or the reason moves.
class APP_EXPORT InventoryStockForm : public QObject
{
    Q_OBJECT
public:
    const QString &reason() const { return m_reason; }
    void setReason(const QString &text);

Q_SIGNALS:
    void changed();

protected:
    InventoryStockForm(InventoryStockSource stock, QString reason, QObject *parent);

    InventoryStockSource m_stock;

private:
    QString m_reason;
};

// The lines of a stock form, each on its own balance of the stock: picking, adding and removing
// them works alike in every form; a form narrows the choices or drafts its lines its own way.
template<typename Draft>
class InventoryStockLines : public InventoryStockForm
{
public:
    const QList<Draft> &lines() const { return m_lines; }
    bool canRemoveLines() const { return m_lines.size() > 1; }

    virtual QList<InventoryStockBalance> choicesFor(int line) const
    {
        if (!hasLine(line))
            return {};
        return inventoryUnchosenBalances(m_stock(), chosenIds(), m_lines.at(line).balance.ingredientId);
    }
    virtual bool canAddLine() const { return m_lines.size() < m_stock().size(); }

    void chooseIngredient(int line, const QString &ingredientId)
    {
        if (!hasLine(line) || m_lines.at(line).balance.ingredientId == ingredientId)
            return;
        const QList<InventoryStockBalance> choices = choicesFor(line);
        const auto picked = std::find_if(choices.cbegin(), choices.cend(), [&ingredientId](const InventoryStockBalance &balance) {
            return balance.ingredientId == ingredientId;
        });
        if (picked == choices.cend())
            return;
        m_lines[line] = retaken(m_lines.at(line), *picked);
        Q_EMIT changed();
    }
    // A line for the first balance no line holds; nothing when there is none.
    virtual void addLine()
    {
        if (canAddLine())
            appendFirstUnchosen([](const InventoryStockBalance &) { return true; });
    }
    void removeLine(int line)
    {
        if (!hasLine(line) || !canRemoveLines())
            return;
        m_lines.removeAt(line);
        Q_EMIT changed();
    }

protected:
    using InventoryStockForm::InventoryStockForm;

    bool hasLine(int line) const { return line >= 0 && line < m_lines.size(); }
    QStringList chosenIds() const
    {
        QStringList ids;
        for (const Draft &line : m_lines)
            ids.append(line.balance.ingredientId);
        return ids;
    }
    // A new line on `balance`, nothing typed yet.
    virtual Draft drafted(const InventoryStockBalance &balance) const { return Draft{balance}; }
    // `line` moved to `balance`: what was typed stays.
    virtual Draft retaken(const Draft &line, const InventoryStockBalance &balance) const
    {
        Draft moved = line;
        moved.balance = balance;
        return moved;
    }
    template<typename Accepts>
    void appendFirstUnchosen(Accepts accepts)
    {
        const QStringList chosen = chosenIds();
        for (const InventoryStockBalance &balance : m_stock()) {
            if (!chosen.contains(balance.ingredientId) && accepts(balance)) {
                m_lines.append(drafted(balance));
                Q_EMIT changed();
                return;
            }
        }
    }
    // One of a line's typed texts.
    void setLineText(int line, QString Draft::*text, const QString &value)
    {
        if (!hasLine(line) || m_lines.at(line).*text == value)
            return;
        m_lines[line].*text = value;
        Q_EMIT changed();
    }

    QList<Draft> m_lines;
};

class APP_EXPORT InventoryMovementForm : public InventoryStockLines<InventoryMovementDraft>
{
    Q_OBJECT
public:
    InventoryMovementForm(InventoryStockSource stock, const InventoryStockBalance &first, const QString &initialType,
                          QObject *parent = nullptr);

    const QString &type() const { return m_type; }
    const InventoryMovementTypeInfo &typeInfo() const { return inventoryMovementTypeInfo(m_type); }
    // "Stock count" was picked: the dialog closes and the count dialog takes over.
    bool handOver() const { return m_handOver; }

    bool canSave() const;

    // True when the dialog is to close for the hand-over.
    bool chooseType(const QString &code);
    void setQuantityText(int line, const QString &text);
    void setCostText(int line, const QString &text);

    // The "lines" of the request, or none when a line does not read (every line is then dropped).
    // "unitCostMinor" only on receipts with a cost; a cost hidden by another type is not read.
    std::optional<bj::array> requestLines() const;

private:
    QString m_type;
    bool m_handOver = false;
};

class APP_EXPORT InventoryCountForm : public InventoryStockLines<InventoryCountDraft>
{
    Q_OBJECT
public:
    static inline const QString defaultReason = QStringLiteral("Stock count");

    InventoryCountForm(InventoryStockSource stock, const InventoryStockBalance &first, QObject *parent = nullptr);

    // The type picked to hand back to the movement dialog; empty while none was.
    const QString &handOverType() const { return m_handOverType; }

    // True when the dialog is to close for the hand-over ("STOCK_COUNT" and "" keep it open).
    bool chooseType(const QString &code);
    void setCountedText(int line, const QString &text);

    // Counted lines (no version), or none when a count does not read as a number not below 0.
    std::optional<bj::array> requestLines() const;

protected:
    // A counted text starts as the balance's on-hand quantity, also when a line's ingredient is
    // picked again.
    InventoryCountDraft drafted(const InventoryStockBalance &balance) const override;
    InventoryCountDraft retaken(const InventoryCountDraft &, const InventoryStockBalance &balance) const override;

private:
    QString m_handOverType;
};

class APP_EXPORT InventoryTransferForm : public InventoryStockLines<InventoryMovementDraft>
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

    // The destinations every line's balance is compatible with.
    QList<Branch> destinationChoices() const;
    QList<InventoryStockBalance> choicesFor(int line) const override;
    bool canAddLine() const override;
    bool canSave() const;

    void chooseDestination(const QString &branchId);
    // A line for the first compatible balance no line holds; nothing when there is none.
    void addLine() override;
    void setQuantityText(int line, const QString &text);

    // The lines of the request, or none when a quantity is missing, not above 0, or beyond the
    // balance while the branch does not allow negative stock.
    std::optional<bj::array> requestLines() const;

private:
    struct Compatibility;
    Compatibility compatibility() const;
    bool allowNegativeStock() const;

    Sources m_sources;
    QList<Branch> m_destinations;
    qsizetype m_destination = 0;
    Opening m_opening = Opening::noDestination;
};
