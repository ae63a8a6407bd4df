#pragma once
// The sales window: renders the open sale, routes keys, clicks and timers to the sale operations
// and opens the program's dialogs by pointer.
#include "key_state.h"
#include "register/sale_ops.h"

#include "register/sales_window.h"

#include <QMainWindow>
#include <QPalette>
#include <functional>
#include <optional>

class QAction;
class QDialog;
class QGroupBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace zema {

class CartItemDelegate;
class PoleDisplay;

class Form_Main : public QMainWindow, public SalesWindow, private SaleHost {
    Q_OBJECT
public:
    // Every dialog of the program, created once (main.cpp) and reused.
    struct Dialogs {
        QDialog* frmCartEdit = nullptr;
        QDialog* frmShippingCost = nullptr;
        QDialog* frmTax = nullptr;
        QDialog* frmDiscount = nullptr;
        QDialog* frmDataAntrian = nullptr;
        QDialog* frmDataTransaksi = nullptr;
        QDialog* frmDataCustomer = nullptr;
        QDialog* frmLogin = nullptr;
        QDialog* frmSaveDraft = nullptr;
        QDialog* frmPayCash = nullptr;
        QDialog* frmPayBack = nullptr;
        QDialog* frmDataProduct = nullptr;
        QDialog* frmShippingAddress = nullptr;
        QDialog* frmPrintSetting = nullptr;
        QDialog* frmUploadDatabase = nullptr;
        QDialog* frmLevelHarga = nullptr;
        QDialog* frmDownloadDatabase = nullptr;
        QDialog* frmDisplaySetting = nullptr;
        QDialog* frmReceiptPreview = nullptr; // "Pratinjau Struk"
        QDialog* frmTillSetting = nullptr;    // "Nomor Kasir"
        QDialog* frmCashCount = nullptr;      // the cash counted before the day close
    };

    // Where other subsystems plug in. Unset entries do nothing, except startServiceProgram, which
    // launches programFolder() + "VerkoIDServices" by default.
    struct Seams {
        std::function<void(const QString& command)> sendMessage; // "EXIT", "UPLOAD" to the service program
        std::function<void()> startServiceProgram;
        std::function<void()> beep; // QApplication::beep by default
    };

    explicit Form_Main(QWidget* parent = nullptr);
    ~Form_Main() override;

    // Opens the window at its designed size, or maximised on the available screen when that
    // size with its frame does not fit there (a small screen, a large scale factor).
    void showOnScreen();

    // After any of them closes, the focus goes back to the code entry.
    void setDialogs(const Dialogs& dialogs);
    const Dialogs& dialogs() const { return dialogs_; }
    Seams& seams() { return seams_; }
    // Tests show dialogs without a modal loop; unset runs QDialog::exec().
    void setDialogRunnerForTesting(std::function<void(QDialog*)> runner) { dialogRunner_ = std::move(runner); }

    // SalesWindow
    SessionState& state() override { return state_; }
    void settingsRead() override;
    void settingsOnChange(const QString& value) override;
    void transactionNew() override;
    void transactionLoad() override;
    void transactionRefresh() override;
    void transactionRefreshIn(Database& data) override;
    void transactionPayBack() override;
    void receiptPrint(const QString& transactionUxid, bool copy) override;
    // On a print failure the cashier is told; nothing is printed without a login record. With
    // count_cash on, the cash counted in the drawer is asked first (frmCashCount).
    void dayClosePrint() override;
    // The day close with the cash counted (nothing: left empty) beside the takings.
    void dayClosePrintCounted(std::optional<double> counted);
    // Print > "Buka Laci": the drawer opened without a sale and counted for the day; a drawer
    // that cannot be reached is told in a box.
    void openDrawerClick();
    // lblUnsent shows the ledger's count of paid sales waiting for upload, hidden at 0.
    void unsentRefresh() override;
    void showDisplay(const QString& line1, const QString& line2) override;
    // The pole display after a payment: cash and change, then the greeting a minute on.
    void showPaid(double cash, double change);
    void exitApp() override;

    // The customer pole display and its port (the window's VaComm1).
    PoleDisplay& poleDisplay() { return *display_; }
    void displayInit();

    void transactionOpen(const QString& transactionUxid) override;
    void cartAddProductCode(const QString& productCode) override;
    // The customer's data into the open sale's customer and shipping columns, or those emptied;
    // then recompute and show.
    void customerSet(const QString& customerUxid) override;
    void customerClear();

    void transactionDelete(const QString& transactionUxid);
    SaleOps& ops() { return ops_; }
    KeyState& keyState() { return keys_; }

    // Progress text of the service program.
    void setInfoText(const QString& text);

    // Last two lines handed to the pole display.
    QString displayLine1() const { return displayLine1_; }
    QString displayLine2() const { return displayLine2_; }
    // Product code highlighted in the cart list.
    QString highlightedCode() const;

    // Handlers
    void tmrKeyboardTimer();
    void tmrToScanBarcodeTimer();
    void tmrDelayUploadDatabaseTimer();
    void tmrDelayOpenServicesTimer();
    void tmrDelayOpenLoginTimer();
    void tmrDelayDownloadDatabaseTimer();
    void tmrDelayShowDisplayTimer();
    void tmrUnknownCodeTimer();
    void btnPayClick();
    void btnSaveDraftClick();
    void btnCancelClick();
    void btn2Click();
    void edtBarcodeKeyPress();
    void lvCartSelectItem();
    void lvCartKeyPress();
    void lvCartLeftClickCell();
    void FormResize();
    void logoutClick();
    void downloadDatabaseClick();
    // The open sale's receipt on screen, exactly the lines a print would give.
    void receiptPreviewClick();
    // Print > "Struk": the open sale's receipt, a copy when the sale is paid; a receipt that did
    // not print is told in a box.
    void receiptPrintClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // SaleHost
    void startLoginTimer() override;
    void startDownloadTimer() override;
    void startUploadTimer() override;
    void startScanTimer() override;
    void setBarcodeHint(const QString& hint) override;
    void productNotFound() override;
    void render(const SaleScreen& screen) override;
    bool confirm(const QString& message) override;

    void buildLayout();
    QWidget* buildTopBar(QWidget* parent);
    QTreeWidget* buildCartList(QWidget* parent);
    QWidget* buildBottomPanel(QWidget* parent);
    QLayout* buildButtons(QWidget* parent);
    QGroupBox* buildCustomerBox(QWidget* parent);
    QGroupBox* buildTotalsBox(QWidget* parent);
    void buildMenu();
    void buildTimers();
    // Opens a dialog modally unless it is already showing.
    void openDialog(QDialog* dialog);
    void openDialogLater(QDialog* dialog);
    // The line editor for cartUxidSelected.
    void openCartEditor();
    void tabSelect();
    // Focus to the code entry, as after a scan; where a dialog or question returns the cashier.
    void focusCodeEntry();
    void setHighlight(const QString& code);
    QTreeWidgetItem* lastItem() const;

    SessionState state_;
    SaleOps ops_;
    KeyState keys_;
    Dialogs dialogs_;
    Seams seams_;
    std::function<void(QDialog*)> dialogRunner_;
    bool shown_ = false;
    QString displayLine1_, displayLine2_;
    PoleDisplay* display_ = nullptr;

public:
    // The window's controls, named as the window names them.
    struct Ui {
        QLineEdit* edtBarcode = nullptr;
        QLabel* lblInfo = nullptr;
        QLabel* lblUnsent = nullptr; // "Belum terkirim: N"
        QLabel* lblDate = nullptr;
        QPushButton* btn2 = nullptr;
        QTreeWidget* lvCart = nullptr;
        QPushButton* btnPay = nullptr;
        QPushButton* btnSaveDraft = nullptr;
        QPushButton* btnCancel = nullptr;
        QGroupBox* grpTransactionCustomerRealname = nullptr;
        QLineEdit* edtTransactionShippingAddress[5] = {};
        QLabel* lblTaxInfo = nullptr;
        QLabel* lblDiscountInfo = nullptr;
        QLineEdit* edtTransactionValue = nullptr;
        QLineEdit* edtTransactionTaxValue = nullptr;
        QLineEdit* edtTransactionDiscountPrice = nullptr;
        QLineEdit* edtTransactionShippingCost = nullptr;
        QLabel* pnlTransactionTotal = nullptr;

        QAction* mnuCustomerPick = nullptr;    // "Pilih Customer <F6>"
        QAction* mnuCustomerClear = nullptr;   // "Hapus Customer"
        QAction* mnuProductPick = nullptr;     // "Pilih Produk <F7>"
        QAction* mnuTax = nullptr;             // "Pajak Transaksi"
        QAction* mnuDiscount = nullptr;        // "Diskon Transaksi"
        QAction* mnuShippingCost = nullptr;    // "Biaya Pengiriman"
        QAction* mnuShippingAddress = nullptr; // "Alamat Pengiriman"
        QAction* mnuQueue = nullptr;           // "Data Antrian"
        QAction* mnuPaidSales = nullptr;       // "Data Transaksi"
        QAction* mnuReceipt = nullptr;         // "Struk"
        QAction* mnuReceiptPreview = nullptr;  // "Pratinjau Struk"
        QAction* mnuOpenDrawer = nullptr;      // "Buka Laci", shown while open_drawer is on
        QAction* mnuPrintSetting = nullptr;    // "Cetak Struk"
        QAction* mnuDisplaySetting = nullptr;  // "Customer Display"
        QAction* mnuTillSetting = nullptr;     // "Nomor Kasir"
        QAction* mnuDownload = nullptr;        // "Download Database"
        QAction* mnuLogout = nullptr;          // "Logout"
        QAction* mnuTakings = nullptr;         // "Keuangan"
    } ui;

    QTimer* tmrKeyboard = nullptr;
    QTimer* tmrToScanBarcode = nullptr;
    QTimer* tmrDelayUploadDatabase = nullptr;
    QTimer* tmrDelayOpenServices = nullptr;
    QTimer* tmrDelayOpenLogin = nullptr;
    QTimer* tmrDelayDownloadDatabase = nullptr;
    QTimer* tmrDelayShowDisplay = nullptr; // the pole display's
    QTimer* tmrUnknownCode = nullptr;      // how long the code entry stays red after an unknown code

private:
    CartItemDelegate* cartDelegate_ = nullptr;
    QPalette barcodePalette_;
};

// Whether a window of `size` and its frame (title bar, borders) fits on `available`.
bool fitsOnScreen(const QSize& size, const QRect& available);

// Font families of the window with the fallback for machines without the Windows fonts.
QFont windowFont(const QString& family, int pixelSize, bool bold = false);

} // namespace zema
