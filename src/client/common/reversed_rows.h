#pragma once

// ReversedRows: a list model shown in reverse, row for row. A message list drawn from the bottom up
// (newest first) keeps its place at the newest message as rows arrive there and makes only the rows
// it shows when it opens; the model below stays oldest first. Follows the source's insertions,
// removals, changes and resets; a source that moves rows or changes its layout is followed by a reset.

#include <QAbstractListModel>
#include <QPointer>

namespace vemra::client {

class ReversedRows : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ReversedRows(QAbstractItemModel* source, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The shown row of a source row and back (the same reflection both ways); -1 stays -1.
    Q_INVOKABLE int fromSource(int sourceRow) const;

private:
    QPointer<QAbstractItemModel> m_source;
};

} // namespace vemra::client
