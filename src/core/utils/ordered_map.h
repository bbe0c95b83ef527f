#pragma once

// Maps and sets whose iteration follows first insertion. QHash iterates in hash order and QMap in
// key order; wherever "the first one wins" or the order shown to the user follows the data, use
// these instead.

#include <QHash>
#include <QList>
#include <QSet>

#include <utility>

template<class K, class V>
class OrderedMap
{
public:
    // A new key goes to the end; an existing key keeps its position and takes the new value.
    void insert(const K &key, const V &value)
    {
        auto it = m_values.find(key);
        if (it == m_values.end()) {
            m_order.append(key);
            m_values.insert(key, value);
        } else {
            it.value() = value;
        }
    }

    // Reference to the stored value, default-constructed and appended when absent.
    V &operator[](const K &key)
    {
        if (!m_values.contains(key))
            m_order.append(key);
        return m_values[key];
    }

    V value(const K &key, const V &fallback = V()) const { return m_values.value(key, fallback); }
    const V *find(const K &key) const
    {
        auto it = m_values.constFind(key);
        return it == m_values.constEnd() ? nullptr : &it.value();
    }
    bool contains(const K &key) const { return m_values.contains(key); }

    bool remove(const K &key)
    {
        if (!m_values.remove(key))
            return false;
        m_order.removeOne(key);
        return true;
    }

    V take(const K &key)
    {
        if (!m_values.contains(key))
            return V();
        m_order.removeOne(key);
        return m_values.take(key);
    }

    const QList<K> &keys() const { return m_order; }
    QList<V> values() const
    {
        QList<V> out;
        out.reserve(m_order.size());
        for (const K &k : m_order)
            out.append(m_values.value(k));
        return out;
    }

    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    void clear()
    {
        m_order.clear();
        m_values.clear();
    }

    // Visits (key, value) in insertion order.
    template<class F>
    void forEach(F &&fn) const
    {
        for (const K &k : m_order)
            fn(k, *find(k));
    }

    friend bool operator==(const OrderedMap &a, const OrderedMap &b)
    {
        return a.m_order == b.m_order && a.m_values == b.m_values;
    }

private:
    QList<K> m_order;
    QHash<K, V> m_values;
};

template<class K>
class OrderedSet
{
public:
    // True when the key was new (and went to the end); a present key keeps its position.
    bool insert(const K &key)
    {
        if (m_index.contains(key))
            return false;
        m_index.insert(key);
        m_order.append(key);
        return true;
    }

    bool contains(const K &key) const { return m_index.contains(key); }

    bool remove(const K &key)
    {
        if (!m_index.remove(key))
            return false;
        m_order.removeOne(key);
        return true;
    }

    const QList<K> &values() const { return m_order; }
    qsizetype size() const { return m_order.size(); }
    bool isEmpty() const { return m_order.isEmpty(); }
    void clear()
    {
        m_order.clear();
        m_index.clear();
    }

    auto begin() const { return m_order.cbegin(); }
    auto end() const { return m_order.cend(); }

    friend bool operator==(const OrderedSet &a, const OrderedSet &b) { return a.m_order == b.m_order; }

private:
    QList<K> m_order;
    QSet<K> m_index;
};
