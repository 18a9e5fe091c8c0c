/*
 * Presents a source list model upside down without copying its rows. Reads map the row through
 * fromSource and go to the source, while the source's change signals are repeated with mirrored
 * row numbers. The mapping depends on the current row count, so each begin and end call has to run
 * at the same moment as the source's own.
 */
#include "reversed_rows.h"

namespace vemra::client {

ReversedRows::ReversedRows(QAbstractItemModel* source, QObject* parent)
    : QAbstractListModel(parent)
    , m_source(source)
{
    // Rows first..last of a source of n rows are rows n-1-last..n-1-first here.
    connect(source, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        // The source has not grown yet, so the new rows are added to the count. Appending rows
        // 5..6 to five rows gives after = 7 and inserts rows 0..1 here.
        const int after = m_source->rowCount() + (last - first + 1);
        beginInsertRows({}, after - 1 - last, after - 1 - first);
    });
    connect(source, &QAbstractItemModel::rowsInserted, this, [this] { endInsertRows(); });
    connect(source, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        // The source still holds the rows at this point. Removing rows 0..1 of five removes rows
        // 3..4 here.
        const int before = m_source->rowCount();
        beginRemoveRows({}, before - 1 - last, before - 1 - first);
    });
    connect(source, &QAbstractItemModel::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(source, &QAbstractItemModel::dataChanged, this,
        [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
            // Mirroring swaps the ends, so the source's bottom row becomes the top one: rows 1..2
            // of five are reported as 2..3.
            Q_EMIT dataChanged(index(fromSource(bottomRight.row())), index(fromSource(topLeft.row())), roles);
        });
    connect(source, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
    // Moves and layout changes are passed on as full resets, which need no mapping of rows or
    // persistent indexes, at the price of views rebuilding their rows.
    connect(source, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::rowsMoved, this, [this] { endResetModel(); });
    connect(source, &QAbstractItemModel::layoutAboutToBeChanged, this, [this] { beginResetModel(); });
    connect(source, &QAbstractItemModel::layoutChanged, this, [this] { endResetModel(); });
}

int ReversedRows::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() || !m_source ? 0 : m_source->rowCount();
}

QVariant ReversedRows::data(const QModelIndex& index, int role) const
{
    // checkIndex turns away indexes of another model or beyond the current rows before the row is
    // mirrored.
    if (!m_source || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return m_source->data(m_source->index(fromSource(index.row()), 0), role);
}

QHash<int, QByteArray> ReversedRows::roleNames() const
{
    return m_source ? m_source->roleNames() : QHash<int, QByteArray> {};
}

// The mapping is its own inverse, so data() uses it in the other direction: of five rows, 1 gives
// 3 and 3 gives 1. A negative row stays -1, which makes an invalid index.
int ReversedRows::fromSource(int sourceRow) const
{
    return sourceRow < 0 ? -1 : rowCount() - 1 - sourceRow;
}

} // namespace vemra::client
