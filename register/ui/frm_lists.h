#pragma once
// The four lookup lists: products, customers, the queue of parked sales and the signed-in
// worker's paid sales. Each fills on show and at every change of its search text, and a pick
// (click or Enter on a row) hands the row's key to the sales window and closes the list.
#include "register/lookups.h"

#include <QDialog>

class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace zema {

class SalesWindow;

class DataListDialog : public QDialog {
    Q_OBJECT
public:
    QLineEdit* edtSearch = nullptr;
    QTreeWidget* lvData = nullptr;

    void FormShow();
    void edtSearchChange();
    // Picks the selected row; nothing when no row is selected.
    void lvDataClick();

protected:
    struct ColumnSpec {
        QString caption;
        int width;
        bool right = false;
    };
    DataListDialog(SalesWindow& main, const char* name, const QString& caption, const QList<ColumnSpec>& columns,
                   bool escCloses, QWidget* parent);
    virtual std::optional<lookup::ListRows> rows(const lookup::Search& search) = 0;
    virtual void pick(const QString& key) = 0;

    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    SalesWindow& main_;

private:
    void fillList(const lookup::Search& search);
    void selectFirstRow();
    bool escCloses_;
    QList<ColumnSpec> columns_;
};

class frmDataProduct : public DataListDialog {
    Q_OBJECT
public:
    frmDataProduct(SalesWindow& main, QWidget* parent = nullptr);

protected:
    std::optional<lookup::ListRows> rows(const lookup::Search& search) override;
    void pick(const QString& key) override;
};

class frmDataCustomer : public DataListDialog {
    Q_OBJECT
public:
    frmDataCustomer(SalesWindow& main, QWidget* parent = nullptr);

protected:
    std::optional<lookup::ListRows> rows(const lookup::Search& search) override;
    void pick(const QString& key) override;
};

class frmDataAntrian : public DataListDialog {
    Q_OBJECT
public:
    frmDataAntrian(SalesWindow& main, QWidget* parent = nullptr);

protected:
    std::optional<lookup::ListRows> rows(const lookup::Search& search) override;
    void pick(const QString& key) override;
};

class frmDataTransaksi : public DataListDialog {
    Q_OBJECT
public:
    frmDataTransaksi(SalesWindow& main, QWidget* parent = nullptr);

protected:
    std::optional<lookup::ListRows> rows(const lookup::Search& search) override;
    void pick(const QString& key) override;
};

} // namespace zema
