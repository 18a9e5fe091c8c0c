#pragma once

// KeyedListModel: a list model whose rows carry a unique `id`. A model rebuilds its rows from the
// store and hands them to syncRows(), which turns the difference into row removals, moves,
// inserts (adjacent new rows in one go) and per-row dataChanged with only the roles whose value
// changed, so a view keeps its delegates and their state across store changes.

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace vemra::client::layout {

class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();

protected:
    // `roleData(row, role)` gives a row's value for each role of roleNames().
    template <class Row, class RoleData> void syncRows(std::vector<Row>& rows, std::vector<Row> next, RoleData roleData)
    {
        const int before = static_cast<int>(rows.size());
        QSet<QString> nextIds;
        for (const Row& row : next)
            nextIds.insert(row.id);
        for (int i = static_cast<int>(rows.size()) - 1; i >= 0; --i) {
            if (nextIds.contains(rows[i].id))
                continue;
            int first = i;
            while (first > 0 && !nextIds.contains(rows[first - 1].id))
                --first;
            beginRemoveRows(QModelIndex(), first, i);
            rows.erase(rows.begin() + first, rows.begin() + i + 1);
            endRemoveRows();
            i = first;
        }

        const QList<int> roles = roleNames().keys();
        for (int i = 0; i < static_cast<int>(next.size()); ++i) {
            const QString& id = next[i].id;
            if (i < static_cast<int>(rows.size()) && rows[i].id == id) {
                updateRow(rows, i, std::move(next[i]), roles, roleData);
                continue;
            }
            int held = -1;
            for (int j = i + 1; j < static_cast<int>(rows.size()); ++j) {
                if (rows[j].id == id) {
                    held = j;
                    break;
                }
            }
            if (held >= 0) {
                beginMoveRows(QModelIndex(), held, held, QModelIndex(), i);
                Row moved = std::move(rows[held]);
                rows.erase(rows.begin() + held);
                rows.insert(rows.begin() + i, std::move(moved));
                endMoveRows();
                updateRow(rows, i, std::move(next[i]), roles, roleData);
                continue;
            }
            // New rows: take the whole run of ids not held yet.
            QSet<QString> heldIds;
            for (const Row& row : rows)
                heldIds.insert(row.id);
            int last = i;
            while (last + 1 < static_cast<int>(next.size()) && !heldIds.contains(next[last + 1].id))
                ++last;
            beginInsertRows(QModelIndex(), i, last);
            rows.insert(rows.begin() + i, std::make_move_iterator(next.begin() + i),
                std::make_move_iterator(next.begin() + last + 1));
            endInsertRows();
            i = last;
        }
        if (static_cast<int>(rows.size()) != before)
            Q_EMIT countChanged();
    }

private:
    template <class Row, class RoleData>
    void updateRow(std::vector<Row>& rows, int i, Row next, const QList<int>& roles, RoleData& roleData)
    {
        QList<int> changed;
        for (int role : roles) {
            if (roleData(rows[i], role) != roleData(next, role))
                changed.append(role);
        }
        rows[i] = std::move(next);
        if (!changed.isEmpty())
            Q_EMIT dataChanged(index(i), index(i), changed);
    }
};

} // namespace vemra::client::layout
