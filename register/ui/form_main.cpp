/*
 * Builds the sales window (code entry, cart list, pay/park/cancel buttons, customer and totals
 * boxes, menus, timers) and forwards every sale operation to ops_, which works on state_ and calls
 * back through the host methods (timers, hint, productNotFound, confirm, render). render turns a
 * SaleScreen into widget text, writing only what differs. A 100 ms keyboard poll through keys_
 * handles F6 to F9 and Tab, while the event filter sends Enter in the code entry or list to their
 * handlers and moves typed text from the list into the entry. The menus and the function keys look
 * up dialogs in dialogs_ when they fire, so setDialogs must fill it before they are used.
 */
#include "form_main.h"

#include "frm_cart_edit.h"
#include "list_view.h"
#include "register/day_close_print.h"
#include "register/lookups.h"

#include "checkout/pay_back.h"
#include "devices/cash_drawer.h"
#include "devices/pole_display.h"
#include "devices/ui/frm_receipt_preview.h"
#include "register/receipt_print.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "common/named_timer.h"
#include "common/reported.h"
#include "storage/dbfiles.h"
#include "storage/ledger_count.h"
#include "storage/settings.h"
#include "widgets/edit_filters.h"
#include "widgets/message_box.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValidator>

namespace zema {

namespace {

// Shown while the code entry has focus; the keyboard poll swaps it for kHintF8 when focus leaves
// and back when focus returns, and render's scans also put the last scanned code here.
const QString kHintScan = QStringLiteral("Silahkan scan barcode");
const QString kHintF8 = QStringLiteral("Tekan F8 untuk scan barcode");
// Item data of column 0 holding the line's cart_uxid: render writes it, and lvCartSelectItem and
// tabSelect read it into state_.cartUxidSelected.
constexpr int kUxidRole = Qt::UserRole + 1;
// Width the fixed columns and the list's frame take; "Produk" gets the rest.
constexpr int kFixedColumnsWidth = 755;
// The floor for "Produk" in a narrow window: a list 800 pixels wide gives 800 − 755 = 45, raised
// to 80.
constexpr int kMinProductColumn = 80;

// A total or an address line: shown, never typed in or tabbed to.
QLineEdit* readOnlyField(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// The code entry turns letters into capitals as they are typed or pasted.
class UpperCaseValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Never rejects: the text is upper-cased in place and accepted, so "abc12" typed or pasted
    // becomes "ABC12" before cartAddProductCode sees it.
    State validate(QString& input, int&) const override {
        input = input.toUpper();
        return Acceptable;
    }
};

} // namespace

// Draws cells with every occurrence of one text highlighted, letter case ignored.
class CartItemDelegate : public RowHeightDelegate {
public:
    using RowHeightDelegate::RowHeightDelegate;
    // Empty means plain text; setHighlight sets it to the selected or scanned line's code and
    // repaints the viewport.
    QString highlight;

    // The style draws the background, selection and focus with the text removed, then the text is
    // drawn here: yellow boxes behind each match, the whole text in the palette colour, then each
    // match again in black.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        // Without clearing, the style would draw the text too and the hand-drawn copy would double
        // it.
        opt.text.clear();
        const QWidget* w = opt.widget;
        QStyle* style = w ? w->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

        // Two pixels in from each side of the style's text rectangle, measured once and used for
        // both elision and placement.
        const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w).adjusted(2, 0, -2, 0);
        const QFontMetrics fm(opt.font);
        // Matches are searched in the elided text, so a match hidden behind the ellipsis gets no
        // box.
        const QString shown = fm.elidedText(text, Qt::ElideRight, r.width());
        const int width = fm.horizontalAdvance(shown);
        int x = r.left();
        // Columns 3 to 6 are right-aligned, so their text ends at the rectangle's right edge
        // instead of starting at its left.
        if (opt.displayAlignment & Qt::AlignRight) x = r.right() - width + 1;
        // Centres the font's height in the row: a 20-pixel rectangle with a 14-pixel font puts the
        // top of the glyphs 3 pixels down, and the baseline one ascent below that.
        const int baseline = r.top() + (r.height() - fm.height()) / 2 + fm.ascent();
        painter->save();
        painter->setFont(opt.font);
        const bool selected = opt.state & QStyle::State_Selected;
        const QColor textColor = opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
        if (!highlight.isEmpty()) {
            qsizetype from = 0;
            while (true) {
                // The search resumes after each match, so matches never overlap: "AA" in "AAAA" is
                // boxed at 0 and 2, not at 1.
                const qsizetype at = shown.indexOf(highlight, from, Qt::CaseInsensitive);
                if (at < 0) break;
                const int left = x + fm.horizontalAdvance(shown.left(at));
                const int len = fm.horizontalAdvance(shown.mid(at, highlight.size()));
                // One pixel inside the row at top and bottom, so boxes of adjacent rows do not
                // touch.
                painter->fillRect(QRect(left, r.top() + 1, len, r.height() - 2), QColor(255, 230, 0));
                from = at + highlight.size();
            }
        }
        // Selected rows use HighlightedText so the unmatched part stays readable on the selection
        // colour.
        painter->setPen(textColor);
        painter->drawText(x, baseline, shown);
        if (!highlight.isEmpty()) {
            // Highlighted parts in black on yellow, also on a selected row.
            painter->setPen(Qt::black);
            qsizetype from = 0;
            while (true) {
                const qsizetype at = shown.indexOf(highlight, from, Qt::CaseInsensitive);
                if (at < 0) break;
                // Drawn at the same x and baseline as the first pass, so the black glyphs cover
                // the coloured ones exactly.
                painter->drawText(x + fm.horizontalAdvance(shown.left(at)), baseline, shown.mid(at, highlight.size()));
                from = at + highlight.size();
            }
        }
        // Restores pen and font, which the delegate's caller shares with other cells.
        painter->restore();
    }
};

// Pixel size, not point size, so the designed layout keeps its proportions on any screen; DejaVu
// Sans is the fallback when the named family is not installed.
QFont windowFont(const QString& family, int pixelSize, bool bold) {
    QFont f(family);
    f.setFamilies({family, QStringLiteral("DejaVu Sans")});
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

// display_ is created before buildTimers, which takes its tmrDelayShowDisplay, and the menus are
// built before setDialogs, which is why their handlers read dialogs_ only when triggered.
Form_Main::Form_Main(QWidget* parent) : QMainWindow(parent), ops_(state_, *this), keys_(this) {
    setObjectName(QStringLiteral("Form_Main"));
    setWindowTitle(QStringLiteral("ZEMA"));
    setFont(windowFont(QStringLiteral("MS Sans Serif"), 11));
    resize(986, 536);
    // Centres the 986 × 536 window on the primary screen's free area.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // The seams are callables so the process start and the beep can be replaced; sendMessage is
    // not set here, so exitApp and the upload timer check it before use.
    seams_.startServiceProgram = [] {
        QProcess::startDetached(programFolder() + QStringLiteral("VerkoIDServices"), {});
    };
    // productNotFound calls this after turning the entry red.
    seams_.beep = [] { QApplication::beep(); };
    display_ = new PoleDisplay(this);
    // Every window of the program, its dialogs included: Alt with a letter types nothing.
    if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(new AltTextGuard(this));
    buildLayout();
    buildMenu();
    buildTimers();
}

Form_Main::~Form_Main() = default;

// A 986 × 536 window on a 1024 × 600 free area needs 1002 × 576 and fits; on 1024 × 568 it does
// not, and showOnScreen maximises it.
bool fitsOnScreen(const QSize& size, const QRect& available) {
    // What a window manager usually adds around the client area.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 40;
    return size.width() + kFrameWidth <= available.width() && size.height() + kFrameHeight <= available.height();
}

void Form_Main::showOnScreen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen && !fitsOnScreen(size(), screen->availableGeometry())) showMaximized();
    else show();
}

void Form_Main::buildLayout() {
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar(central));
    outer->addWidget(buildCartList(central), 1);
    outer->addWidget(buildBottomPanel(central));
    setCentralWidget(central);

    // Tab from the code entry lands in the cart list.
    setTabOrder(ui.edtBarcode, ui.lvCart);
    setTabOrder(ui.lvCart, ui.btnPay);
    setTabOrder(ui.btnPay, ui.btnSaveDraft);
    setTabOrder(ui.btnSaveDraft, ui.btnCancel);
}

QWidget* Form_Main::buildTopBar(QWidget* parent) {
    auto* top = new QFrame(parent);
    top->setObjectName(QStringLiteral("pnlTop"));
    top->setFixedHeight(49);
    auto* grpBarcode = new QGroupBox(top);
    grpBarcode->setObjectName(QStringLiteral("grpBarcode"));
    grpBarcode->setGeometry(4, 2, 290, 44);
    auto* lblBarcode = new QLabel(QStringLiteral("Kode Produk"), grpBarcode);
    lblBarcode->setGeometry(10, 12, 90, 22);
    ui.edtBarcode = new QLineEdit(grpBarcode);
    ui.edtBarcode->setObjectName(QStringLiteral("edtBarcode"));
    ui.edtBarcode->setGeometry(100, 10, 180, 24);
    ui.edtBarcode->setValidator(new UpperCaseValidator(ui.edtBarcode));
    ui.edtBarcode->setPlaceholderText(kHintScan);
    // The filter turns Enter in the entry into edtBarcodeKeyPress and drops Alt or Meta with a
    // printable character.
    ui.edtBarcode->installEventFilter(this);
    // Kept so tmrUnknownCodeTimer can undo the red palette productNotFound sets.
    barcodePalette_ = ui.edtBarcode->palette();

    ui.lblInfo = new QLabel(top);
    ui.lblInfo->setObjectName(QStringLiteral("lblInfo"));
    ui.lblInfo->setGeometry(305, 16, 420, 18);

    ui.btn2 = new QPushButton(QStringLiteral("KOSONGKAN DATABASE"), top);
    ui.btn2->setObjectName(QStringLiteral("btn2"));
    ui.btn2->setGeometry(600, 10, 150, 28);
    // Hidden from the cashier; when shown, its click empties the sales tables through SaleOps.
    ui.btn2->setVisible(false);
    connect(ui.btn2, &QPushButton::clicked, this, reported(this, &Form_Main::btn2Click));

    ui.lblDate = new QLabel(top);
    ui.lblDate->setObjectName(QStringLiteral("lblDate"));
    ui.lblDate->setFont(windowFont(QStringLiteral("MS Sans Serif"), 16, true));
    ui.lblDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 10, 0);
    topLayout->addStretch();
    ui.lblUnsent = new QLabel(top);
    ui.lblUnsent->setObjectName(QStringLiteral("lblUnsent"));
    ui.lblUnsent->setVisible(false);
    topLayout->addWidget(ui.lblUnsent);
    topLayout->addSpacing(16);
    // The stretch added before them pushes lblUnsent and lblDate to the right edge.
    topLayout->addWidget(ui.lblDate); // anchored right
    return top;
}

QTreeWidget* Form_Main::buildCartList(QWidget* parent) {
    ui.lvCart = new QTreeWidget(parent);
    ui.lvCart->setObjectName(QStringLiteral("lvCart"));
    cartDelegate_ = new CartItemDelegate(ui.lvCart);
    setUpListView(ui.lvCart, cartDelegate_);
    const QStringList captions = {QStringLiteral("No"),    QStringLiteral("Kode"),   QStringLiteral("Produk"),
                                  QStringLiteral("Harga"), QStringLiteral("Jumlah"), QStringLiteral("Diskon"),
                                  QStringLiteral("Total")};
    // These sum to 970; without "Produk" the others take 720, and kFixedColumnsWidth adds 35 for
    // the frame and scroll bar.
    const int widths[] = {50, 150, 250, 150, 80, 120, 170};
    ui.lvCart->setColumnCount(7);
    auto* headerItem = new QTreeWidgetItem(captions);
    for (int c = 0; c < 7; ++c)
        headerItem->setTextAlignment(c, (c >= 3 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    ui.lvCart->setHeaderItem(headerItem);
    QHeaderView* header = ui.lvCart->header();
    header->setFont(windowFont(QStringLiteral("Verdana"), 16));
    header->setFixedHeight(20);
    // Fixed sections and no stretch: FormResize alone hands the list's spare width to "Produk".
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    for (int c = 0; c < 7; ++c) {
        header->setSectionResizeMode(c, QHeaderView::Fixed);
        ui.lvCart->setColumnWidth(c, widths[c]);
    }
    // The filter catches Enter, typed text and resizes of the list.
    ui.lvCart->installEventFilter(this);
    // Selection changes set cartUxidSelected, the highlight and the pole display; render blocks
    // this signal while it rebuilds.
    connect(ui.lvCart, &QTreeWidget::itemSelectionChanged, this, reported(this, &Form_Main::lvCartSelectItem));
    connect(ui.lvCart, &QTreeWidget::itemClicked, this, reported([this] { lvCartLeftClickCell(); }));
    return ui.lvCart;
}

QWidget* Form_Main::buildBottomPanel(QWidget* parent) {
    auto* bottom = new QFrame(parent);
    bottom->setObjectName(QStringLiteral("pnlBottom"));
    // With the top bar's 49 pixels fixed too, every change of window height goes to the cart list.
    bottom->setFixedHeight(199);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(4, 4, 4, 4);
    bottomLayout->setSpacing(6);
    bottomLayout->addLayout(buildButtons(bottom));
    bottomLayout->addWidget(buildCustomerBox(bottom), 1);
    bottomLayout->addWidget(buildTotalsBox(bottom), 1);
    return bottom;
}

QLayout* Form_Main::buildButtons(QWidget* parent) {
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(6);
    auto makeButton = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, parent);
        b->setObjectName(QLatin1String(name));
        b->setFixedSize(161, 49);
        b->setFont(windowFont(QStringLiteral("MS Sans Serif"), 11, true));
        buttons->addWidget(b);
        return b;
    };
    ui.btnPay = makeButton("btnPay", QStringLiteral("BAYAR TUNAI  <F9>"));
    ui.btnSaveDraft = makeButton("btnSaveDraft", QStringLiteral("SIMPAN KE ANTRIAN"));
    ui.btnCancel = makeButton("btnCancel", QStringLiteral("BATALKAN TRANSAKSI"));
    buttons->addStretch();
    connect(ui.btnPay, &QPushButton::clicked, this, reported(this, &Form_Main::btnPayClick));
    connect(ui.btnSaveDraft, &QPushButton::clicked, this, reported(this, &Form_Main::btnSaveDraftClick));
    connect(ui.btnCancel, &QPushButton::clicked, this, reported(this, &Form_Main::btnCancelClick));
    return buttons;
}

QGroupBox* Form_Main::buildCustomerBox(QWidget* parent) {
    auto* box = new QGroupBox(QStringLiteral("Customer"), parent);
    box->setObjectName(QStringLiteral("grpTransactionCustomerRealname"));
    ui.grpTransactionCustomerRealname = box;
    auto* customerLayout = new QVBoxLayout(box);
    customerLayout->setSpacing(4);
    for (int i = 0; i < 5; ++i) {
        // Names run from edtTransactionShippingAddress1 to 5; render fills them from addressLines
        // in the same order.
        const QByteArray name = "edtTransactionShippingAddress" + QByteArray::number(i + 1);
        ui.edtTransactionShippingAddress[i] = readOnlyField(box, name.constData());
        customerLayout->addWidget(ui.edtTransactionShippingAddress[i]);
    }
    customerLayout->addStretch();
    return box;
}

QGroupBox* Form_Main::buildTotalsBox(QWidget* parent) {
    auto* grpTotal = new QGroupBox(QStringLiteral("Grand Total"), parent);
    grpTotal->setObjectName(QStringLiteral("grpGrandTotal"));
    // The designed 400 pixels at least; a wider window widens the totals with the customer box.
    grpTotal->setMinimumWidth(400);
    auto* grid = new QGridLayout(grpTotal);
    grid->setVerticalSpacing(4);
    const QFont bold = windowFont(QStringLiteral("MS Sans Serif"), 11, true);
    // Caption in column 0, an optional hint label in column 1 (hidden until render shows it), the
    // right-aligned figure in column 2.
    auto addRow = [&](int row, const QString& caption, QLabel* info, QLineEdit* field) {
        auto* l = new QLabel(caption, grpTotal);
        l->setFont(bold);
        grid->addWidget(l, row, 0);
        if (info) {
            info->setVisible(false);
            grid->addWidget(info, row, 1);
        }
        field->setAlignment(Qt::AlignRight);
        grid->addWidget(field, row, 2);
    };
    ui.edtTransactionValue = readOnlyField(grpTotal, "edtTransactionValue");
    ui.edtTransactionValue->setFont(bold);
    ui.edtTransactionTaxValue = readOnlyField(grpTotal, "edtTransactionTaxValue");
    ui.edtTransactionDiscountPrice = readOnlyField(grpTotal, "edtTransactionDiscountPrice");
    ui.edtTransactionShippingCost = readOnlyField(grpTotal, "edtTransactionShippingCost");
    ui.lblTaxInfo = new QLabel(grpTotal);
    ui.lblTaxInfo->setObjectName(QStringLiteral("lblTaxInfo"));
    ui.lblDiscountInfo = new QLabel(grpTotal);
    ui.lblDiscountInfo->setObjectName(QStringLiteral("lblDiscountInfo"));
    addRow(0, QStringLiteral("Sub Total"), nullptr, ui.edtTransactionValue);
    addRow(1, QStringLiteral("Pajak"), ui.lblTaxInfo, ui.edtTransactionTaxValue);
    addRow(2, QStringLiteral("Diskon"), ui.lblDiscountInfo, ui.edtTransactionDiscountPrice);
    addRow(3, QStringLiteral("Biaya Pengiriman"), nullptr, ui.edtTransactionShippingCost);
    grid->setColumnStretch(2, 1);
    // Keeps room for the tax and discount hints so showing one does not shift the figures.
    grid->setColumnMinimumWidth(1, 50);
    ui.pnlTransactionTotal = new QLabel(QStringLiteral("0"), grpTotal);
    ui.pnlTransactionTotal->setObjectName(QStringLiteral("pnlTransactionTotal"));
    ui.pnlTransactionTotal->setFont(windowFont(QStringLiteral("MS Sans Serif"), 24, true));
    ui.pnlTransactionTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ui.pnlTransactionTotal->setFrameShape(QFrame::Panel);
    ui.pnlTransactionTotal->setFrameShadow(QFrame::Sunken);
    ui.pnlTransactionTotal->setMinimumHeight(40);
    // The grand total spans all three columns of row 4, under the four rows above.
    grid->addWidget(ui.pnlTransactionTotal, 4, 0, 1, 3);
    return grpTotal;
}

void Form_Main::buildMenu() {
    // Reachable without the mouse: Alt and the marked letter of each menu, or F10 for the first;
    // the till's own function keys (F6-F9) stay with the keyboard poll.
    QMenuBar* bar = menuBar();
    // F10 opens the first menu, the first entry of the menu bar's actions.
    auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (!menus.isEmpty()) menuBar()->setActiveAction(menus.first());
    });
    // Returns the action so render can enable or disable it for the open sale.
    auto entry = [this](QMenu* menu, const char* name, const QString& caption, auto handler) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, reported(handler));
        return a;
    };
    // Takes a member pointer, not the dialog: the lambda reads dialogs_ when triggered, after
    // setDialogs, whereas a pointer taken now would still be null.
    auto dialog = [this](QDialog* Dialogs::*member) { return [this, member] { openDialog(dialogs_.*member); }; };

    QMenu* customer = bar->addMenu(QStringLiteral("&Customer"));
    ui.mnuCustomerPick =
        entry(customer, "PilihCustomer1", QStringLiteral("Pilih Customer <F6>"), dialog(&Dialogs::frmDataCustomer));
    ui.mnuCustomerClear =
        entry(customer, "HapusCustomer1", QStringLiteral("Hapus Customer"), [this] { customerClear(); });
    QMenu* product = bar->addMenu(QStringLiteral("&Produk"));
    ui.mnuProductPick =
        entry(product, "PilihProduk1", QStringLiteral("Pilih Produk <F7>"), dialog(&Dialogs::frmDataProduct));
    QMenu* sale = bar->addMenu(QStringLiteral("&Transaksi"));
    ui.mnuTax = entry(sale, "PajakTransaksi1", QStringLiteral("Pajak Transaksi"), dialog(&Dialogs::frmTax));
    ui.mnuDiscount = entry(sale, "DiskonTransaksi1", QStringLiteral("Diskon Transaksi"), dialog(&Dialogs::frmDiscount));
    ui.mnuShippingCost =
        entry(sale, "BiayaPengiriman1", QStringLiteral("Biaya Pengiriman"), dialog(&Dialogs::frmShippingCost));
    ui.mnuShippingAddress =
        entry(sale, "AlamatPengiriman1", QStringLiteral("Alamat Pengiriman"), dialog(&Dialogs::frmShippingAddress));
    QMenu* lists = bar->addMenu(QStringLiteral("&Data Transaksi"));
    ui.mnuQueue = entry(lists, "DataAntrian1", QStringLiteral("Data Antrian"), dialog(&Dialogs::frmDataAntrian));
    ui.mnuPaidSales =
        entry(lists, "DataTransaksi1", QStringLiteral("Data Transaksi"), dialog(&Dialogs::frmDataTransaksi));
    QMenu* print = bar->addMenu(QStringLiteral("P&rint"));
    ui.mnuReceipt = entry(print, "Struk1", QStringLiteral("Struk"), [this] { receiptPrintClick(); });
    ui.mnuReceiptPreview =
        entry(print, "PratinjauStruk1", QStringLiteral("Pratinjau Struk"), [this] { receiptPreviewClick(); });
    ui.mnuOpenDrawer = entry(print, "BukaLaci1", QStringLiteral("Buka Laci"), [this] { openDrawerClick(); });
    // Set again each time the Print menu opens, so a changed drawer setting shows without a
    // restart.
    ui.mnuOpenDrawer->setVisible(drawerEnabled());
    connect(print, &QMenu::aboutToShow, this, [this] { ui.mnuOpenDrawer->setVisible(drawerEnabled()); });
    QMenu* setup = bar->addMenu(QStringLiteral("P&engaturan"));
    ui.mnuPrintSetting = entry(setup, "CetakStruk1", QStringLiteral("Cetak Struk"), dialog(&Dialogs::frmPrintSetting));
    ui.mnuDisplaySetting =
        entry(setup, "CustomerDisplay1", QStringLiteral("Customer Display"), dialog(&Dialogs::frmDisplaySetting));
    ui.mnuTillSetting = entry(setup, "NomorKasir1", QStringLiteral("Nomor Kasir"), dialog(&Dialogs::frmTillSetting));
    QMenu* database = bar->addMenu(QStringLiteral("Data&base"));
    ui.mnuDownload =
        entry(database, "DownloadDatabase1", QStringLiteral("Download Database"), [this] { downloadDatabaseClick(); });
    QMenu* zema = bar->addMenu(QStringLiteral("&Zema"));
    ui.mnuLogout = entry(zema, "Logout1", QStringLiteral("Logout"), [this] { logoutClick(); });
    QMenu* report = bar->addMenu(QStringLiteral("&Laporan"));
    // The takings report entry opens frmUploadDatabase.
    ui.mnuTakings = entry(report, "Keuangan1", QStringLiteral("Keuangan"), dialog(&Dialogs::frmUploadDatabase));
}

void Form_Main::buildTimers() {
    // The keyboard poll every 100 ms; the others wait 1 to 2 seconds and each handler stops its
    // own timer on firing.
    tmrKeyboard = namedTimer(this, "tmrKeyboard", 100, false, &Form_Main::tmrKeyboardTimer);
    tmrToScanBarcode = namedTimer(this, "tmrToScanBarcode", 1500, true, &Form_Main::tmrToScanBarcodeTimer);
    tmrDelayUploadDatabase =
        namedTimer(this, "tmrDelayUploadDatabase", 1000, true, &Form_Main::tmrDelayUploadDatabaseTimer);
    tmrDelayOpenServices = namedTimer(this, "tmrDelayOpenServices", 2000, true, &Form_Main::tmrDelayOpenServicesTimer);
    tmrDelayOpenLogin = namedTimer(this, "tmrDelayOpenLogin", 1000, true, &Form_Main::tmrDelayOpenLoginTimer);
    tmrDelayDownloadDatabase =
        namedTimer(this, "tmrDelayDownloadDatabase", 1000, true, &Form_Main::tmrDelayDownloadDatabaseTimer);
    // Owned by the pole display and only referenced here.
    tmrDelayShowDisplay = display_->tmrDelayShowDisplay;
    tmrUnknownCode = namedTimer(this, "tmrUnknownCode", 1500, true, &Form_Main::tmrUnknownCodeTimer);
    // Running from the window's creation.
    tmrKeyboard->start();
    tmrToScanBarcode->start();
    tmrDelayUploadDatabase->start();
}

// ---- operations ----

void Form_Main::settingsRead() { ops_.settingsRead(); }
void Form_Main::settingsOnChange(const QString& value) {
    // Static: it works on the settings, not on this window's sale.
    SaleOps::settingsOnChange(value);
    // Called after every paid sale has reached the ledger.
    unsentRefresh();
}
void Form_Main::transactionNew() { ops_.transactionNew(); }
void Form_Main::transactionLoad() { ops_.transactionLoad(); }
void Form_Main::transactionRefresh() { ops_.transactionRefresh(); }
void Form_Main::transactionRefreshIn(Database& data) { ops_.transactionRefreshIn(data); }
void Form_Main::transactionOpen(const QString& transactionUxid) { ops_.transactionOpen(transactionUxid); }
void Form_Main::transactionDelete(const QString& transactionUxid) { ops_.transactionDelete(transactionUxid); }
void Form_Main::cartAddProductCode(const QString& productCode) { ops_.cartAddProductCode(productCode); }

void Form_Main::customerSet(const QString& customerUxid) {
    // saleEdit hands the lookup the store and the sale row; lookup::customerAssign writes the
    // customer onto the open sale.
    ops_.saleEdit([&](SaleStore& store, const Row& sale) { lookup::customerAssign(store, sale, customerUxid); });
}

void Form_Main::customerClear() {
    ops_.saleEdit([](SaleStore& store, const Row& sale) { lookup::customerRemove(store, sale); });
}

void Form_Main::transactionPayBack() {
    // The customer sees the cash and the change, not the total of a sale already paid. A display
    // fault is told without keeping the change dialog from the cashier.
    runReported([this] {
        // Only when the open sale has cash and change to show; nothing is shown otherwise.
        if (const std::optional<CashAndChange> paid = openSaleCashAndChange(state_.transactionUxidOpen))
            showPaid(paid->cash, paid->change);
    });
    // The change dialog opens through openDialog, so a visible or missing frmPayBack is not opened
    // again.
    zema::transactionPayBack(*this, [this] { openDialog(dialogs_.frmPayBack); });
}

void Form_Main::receiptPrint(const QString& transactionUxid, bool copy) {
    // A copy of the state with another uxid prints any sale without changing the one open in the
    // window.
    SessionState sale = state_;
    sale.transactionUxidOpen = transactionUxid;
    zema::receiptPrint(sale, copy ? ReceiptKind::Copy : ReceiptKind::Original);
}

void Form_Main::receiptPrintClick() {
    // A paid sale's receipt was printed at its payment (or could have been): this one is a copy.
    try {
        // The copy flag follows the stored status: "OK" prints a copy, any other status an
        // original.
        receiptPrint(state_.transactionUxidOpen, state_.openSalePaid());
    } catch (const std::exception& e) {
        // The reason thrown by the printer path is appended to the fixed message.
        informUser(kReceiptNotPrinted + QString::fromUtf8(e.what()), this);
    }
}

void Form_Main::dayClosePrint() {
    if (!state_.loggedIn()) return;
    // With cash counting on and the count dialog present, that dialog comes first; otherwise the
    // report prints with no counted sum.
    if (Settings().boolean(key::countCash) && dialogs_.frmCashCount) {
        openDialog(dialogs_.frmCashCount);
        return;
    }
    dayClosePrintCounted(std::nullopt);
}

void Form_Main::dayClosePrintCounted(std::optional<double> counted) {
    // Checked again because this is reachable directly, not only through dayClosePrint.
    if (!state_.loggedIn()) return;
    try {
        dayClosePrintRaw(dayCloseOf(state_, counted));
    } catch (const std::exception& e) {
        qCWarning(lcDevices) << "day close not printed:" << e.what();
        informUser(QStringLiteral("Laporan tidak dapat dicetak"), QApplication::activeWindow());
    }
}

void Form_Main::openDrawerClick() {
    if (!state_.loggedIn() || !drawerEnabled()) return;
    try {
        openDrawer();
    } catch (const std::exception& e) {
        qCWarning(lcDevices) << "drawer not opened:" << e.what();
        informUser(kDrawerNotOpened + QString::fromUtf8(e.what()), this);
        return;
    }
    // Counted only after the drawer opened, with the date as day/month/year.
    countDrawerOpening(dayText() + u'/' + monthText() + u'/' + yearText());
}

void Form_Main::unsentRefresh() {
    const std::optional<int> count = unsentSaleCount();
    // An unreadable ledger keeps what was shown.
    if (!count) return;
    ui.lblUnsent->setText(QStringLiteral("Belum terkirim: %1").arg(*count));
    // Hidden at zero, so the label appears only while paid sales wait for upload.
    ui.lblUnsent->setVisible(*count > 0);
}

void Form_Main::receiptPreviewClick() {
    auto* preview = qobject_cast<frmReceiptPreview*>(dialogs_.frmReceiptPreview);
    // A preview already showing is left as it is and not filled again.
    if (!preview || preview->isVisible()) return;
    const int width = Settings().integer(key::receiptMaxLine);
    std::optional<QStringList> lines;
    try {
        // The same copy rule as receiptPrintClick, so preview and print agree.
        lines = receiptLinesOf(state_, width, state_.openSalePaid() ? ReceiptKind::Copy : ReceiptKind::Original);
    } catch (const std::exception& e) {
        qCWarning(lcDevices) << "receipt preview not read:" << e.what();
    }
    // Empty both when reading threw and when nothing came back.
    if (!lines) {
        informUser(QStringLiteral("Struk tidak dapat ditampilkan"), this);
        return;
    }
    preview->setReceipt(*lines, width);
    openDialog(preview);
}

void Form_Main::showDisplay(const QString& line1, const QString& line2) {
    // The last two lines sent to the pole display, kept in the window.
    displayLine1_ = line1;
    displayLine2_ = line2;
    display_->showDisplay(line1, line2);
}

void Form_Main::showPaid(double cash, double change) {
    displayLine1_ = QStringLiteral("Tunai");
    displayLine2_ = QStringLiteral("Kembali");
    display_->showPaid(cash, change);
}

void Form_Main::displayInit() { display_->displayInit(); }

void Form_Main::exitApp() {
    // Tells the companion program to exit before the event loop quits, when a sender is set.
    if (seams_.sendMessage) seams_.sendMessage(QStringLiteral("EXIT"));
    QCoreApplication::quit();
}

void Form_Main::setInfoText(const QString& text) { ui.lblInfo->setText(text); }

QString Form_Main::highlightedCode() const { return cartDelegate_->highlight; }

// ---- SaleHost ----

void Form_Main::startLoginTimer() { tmrDelayOpenLogin->start(); }
void Form_Main::startDownloadTimer() { tmrDelayDownloadDatabase->start(); }
void Form_Main::startUploadTimer() { tmrDelayUploadDatabase->start(); }
void Form_Main::startScanTimer() { tmrToScanBarcode->start(); }
void Form_Main::setBarcodeHint(const QString& hint) { ui.edtBarcode->setPlaceholderText(hint); }

void Form_Main::productNotFound() {
    // The hint alone is grey and cut off; red and a beep reach a cashier looking at the goods.
    QPalette red = barcodePalette_;
    red.setColor(QPalette::Base, QColor(220, 30, 30));
    red.setColor(QPalette::Text, Qt::white);
    red.setColor(QPalette::PlaceholderText, Qt::white);
    ui.edtBarcode->setPalette(red);
    // After 1.5 seconds tmrUnknownCodeTimer restores the saved palette; a second unknown code
    // restarts the wait.
    tmrUnknownCode->start();
    if (seams_.beep) seams_.beep();
}

void Form_Main::tmrUnknownCodeTimer() {
    tmrUnknownCode->stop();
    ui.edtBarcode->setPalette(barcodePalette_);
}

bool Form_Main::confirm(const QString& message) {
    // Focus returns to the code entry whatever the answer, so the next scan lands there.
    const bool yes = confirmDialog(message, this);
    focusCodeEntry();
    return yes;
}

void Form_Main::focusCodeEntry() { ui.edtBarcode->setFocus(); }

void Form_Main::setDialogs(const Dialogs& dialogs) {
    dialogs_ = dialogs;
    // Only dialogs whose parent is this window are connected; UniqueConnection keeps a second
    // setDialogs from adding another focus call per close.
    for (QDialog* d : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
        // The level dialog returns to the line editor, which is still open.
        if (d == dialogs.frmLevelHarga) continue;
        connect(d, &QDialog::finished, this, &Form_Main::focusCodeEntry, Qt::UniqueConnection);
    }
}

void Form_Main::render(const SaleScreen& s) {
    {
        // Only what differs is written, so a scan that raises one line redraws that line; rows
        // beyond the sale's are taken off, new ones added at the end.
        const QSignalBlocker block(ui.lvCart);
        // Rows past n are removed from the end first, so a shorter sale loses its last rows and
        // not its first.
        const int n = int(s.rows.size());
        while (ui.lvCart->topLevelItemCount() > n)
            delete ui.lvCart->takeTopLevelItem(ui.lvCart->topLevelItemCount() - 1);
        // A scan changes one row: only that one is looked at while the list holds the others.
        const int shown = ui.lvCart->topLevelItemCount();
        // Example: the list shows 5 rows, the sale has 5 and changedRow is 2, so only row 2 is
        // compared; with 4 shown, 5 in the sale and changedRow 4, only row 4 is added; any other
        // shape compares every row.
        const bool one =
            s.changedRow >= 0 && s.changedRow < n && (shown == n || (shown == n - 1 && s.changedRow == n - 1));
        QList<QTreeWidgetItem*> added;
        for (int i = one ? s.changedRow : 0; i < (one ? s.changedRow + 1 : n); ++i) {
            const CartListRow& r = s.rows[size_t(i)];
            const QStringList cells = {r.no, r.code, r.name, r.price, r.amount, r.discount, r.total};
            // Existing rows keep their item and get only the changed cells, so an unchanged row is
            // not redrawn.
            if (i < ui.lvCart->topLevelItemCount()) {
                QTreeWidgetItem* item = ui.lvCart->topLevelItem(i);
                for (int c = 0; c < cells.size(); ++c)
                    if (item->text(c) != cells[c]) item->setText(c, cells[c]);
                if (item->data(0, kUxidRole).toString() != r.cartUxid) item->setData(0, kUxidRole, r.cartUxid);
                continue;
            }
            auto* item = new QTreeWidgetItem(cells);
            item->setData(0, kUxidRole, r.cartUxid);
            // New rows get the right alignment of columns 3 to 6 to match the header; existing
            // rows already have it.
            for (int c = 3; c < 7; ++c)
                item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
            added << item;
        }
        ui.lvCart->addTopLevelItems(added);
        // As after a fresh fill: nothing selected, no current row.
        ui.lvCart->clearSelection();
        ui.lvCart->setCurrentItem(nullptr);
    }
    // The highlight follows the screen's code, not the row that was last selected.
    setHighlight(s.highlightCode);

    ui.edtTransactionValue->setText(s.subTotal);
    ui.lblTaxInfo->setText(s.taxInfo);
    ui.lblTaxInfo->setVisible(s.taxInfoVisible);
    ui.edtTransactionTaxValue->setText(s.taxValue);
    ui.lblDiscountInfo->setText(s.discountInfo);
    ui.lblDiscountInfo->setVisible(s.discountInfoVisible);
    ui.edtTransactionDiscountPrice->setText(s.discountPrice);
    ui.edtTransactionShippingCost->setText(s.shippingCost);
    ui.pnlTransactionTotal->setText(s.grandTotal);
    ui.grpTransactionCustomerRealname->setTitle(s.customerCaption);
    for (int i = 0; i < 5; ++i)
        ui.edtTransactionShippingAddress[i]->setText(s.addressLines[size_t(i)]);

    ui.mnuCustomerPick->setEnabled(s.menu.customerPick);
    ui.mnuCustomerClear->setEnabled(s.menu.customerClear);
    ui.mnuProductPick->setEnabled(s.menu.productPick);
    ui.mnuTax->setEnabled(s.menu.tax);
    ui.mnuDiscount->setEnabled(s.menu.discount);
    ui.mnuShippingCost->setEnabled(s.menu.shippingCost);
    ui.mnuReceipt->setEnabled(s.menu.receipt);
    // Print and preview share one flag, so both are available or neither.
    ui.mnuReceiptPreview->setEnabled(s.menu.receipt);
    setWindowTitle(s.caption);

    ui.btnCancel->setText(s.cancelCaption);
    ui.btnPay->setEnabled(s.payEnabled);
    ui.btnSaveDraft->setEnabled(s.saveDraftEnabled);
    ui.lblDate->setText(s.dateText);
    // Focus returns to the code entry after each render, ready for the next scan.
    ui.edtBarcode->setFocus();
}

// ---- dialogs ----

void Form_Main::openDialog(QDialog* dialog) {
    // A null or already visible dialog is ignored; without a dialogRunner_ the dialog runs modally
    // and this returns only after it closes.
    if (!dialog || dialog->isVisible()) return;
    if (dialogRunner_) dialogRunner_(dialog);
    else dialog->exec();
}

void Form_Main::openCartEditor() {
    // The editor gets the selected line only while closed, so an open editor keeps the line it was
    // opened on.
    if (auto* editor = qobject_cast<frmCartEdit*>(dialogs_.frmCartEdit))
        if (!editor->isVisible()) editor->edtCartUxid = state_.cartUxidSelected;
    openDialog(dialogs_.frmCartEdit);
}

void Form_Main::openDialogLater(QDialog* dialog) {
    // Opened after the keyboard poll returns, so the poll keeps running under the modal dialog.
    QTimer::singleShot(0, this, reported([this, dialog] { openDialog(dialog); }));
}

// ---- events ----

void Form_Main::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events also come after minimising; the start-up work runs only on the first.
    if (shown_) return;
    shown_ = true;
    runReported([this] {
        // Database files are made before settings are read, and the unsent count is read after
        // that; the services start 2 seconds later.
        createMissingDatabaseFiles();
        settingsRead();
        unsentRefresh();
        tmrDelayOpenServices->start();
    });
}

void Form_Main::closeEvent(QCloseEvent* event) {
    // The close is accepted even if exitApp throws.
    runReported([this] { exitApp(); });
    event->accept();
}

bool Form_Main::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            if (watched == ui.edtBarcode) {
                runReported([this] { edtBarcodeKeyPress(); });
                return true;
            }
            if (watched == ui.lvCart) {
                runReported([this] { lvCartKeyPress(); });
                return true;
            }
        }
        const auto* typed = static_cast<QKeyEvent*>(event);
        // Only a printable first character counts as typed text; function keys, arrows and Enter
        // carry none.
        const bool text = !typed->text().isEmpty() && typed->text().at(0).isPrint();
        // Alt with a letter is a menu's or nothing; never a character of a code.
        if (watched == ui.edtBarcode && text && (typed->modifiers() & (Qt::AltModifier | Qt::MetaModifier)))
            return true;
        // The list searches rows by typed text; a code scanned into it would pick a line there and
        // its Enter open that line's editor. Typed text belongs to the code entry.
        const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
        if (watched == ui.lvCart && text && !(typed->modifiers() & commands)) {
            focusCodeEntry();
            // A copy with the same key, modifiers, text, repeat and count, sent after focus moves,
            // so the character is typed into the code entry as if aimed there.
            QKeyEvent copy(QEvent::KeyPress, typed->key(), typed->modifiers(), typed->text(), typed->isAutoRepeat(),
                           ushort(typed->count()));
            QCoreApplication::sendEvent(ui.edtBarcode, &copy);
            return true;
        }
    } else if (event->type() == QEvent::Resize && watched == ui.lvCart) {
        // The list's own resize, not the window's, so the Produk width follows the list's real
        // width.
        FormResize();
    }
    return QMainWindow::eventFilter(watched, event);
}

void Form_Main::FormResize() {
    // A list 1200 pixels wide gives "Produk" 1200 − 755 = 445 pixels.
    ui.lvCart->setColumnWidth(2, std::max(ui.lvCart->width() - kFixedColumnsWidth, kMinProductColumn));
}

void Form_Main::edtBarcodeKeyPress() {
    const QString code = ui.edtBarcode->text();
    if (!code.isEmpty()) {
        // A paid sale takes no scans, and the code stays in the entry.
        if (state_.openSalePaid()) return;
        // The placeholder shows the last code sent once the entry is cleared.
        ui.edtBarcode->setPlaceholderText(code);
        cartAddProductCode(code);
        ui.edtBarcode->clear();
    } else if (!state_.cartUxidSelected.isEmpty() && !state_.openSalePaid()) {
        openCartEditor();
    }
}

void Form_Main::setHighlight(const QString& code) {
    cartDelegate_->highlight = code;
    ui.lvCart->viewport()->update();
}

QTreeWidgetItem* Form_Main::lastItem() const {
    const int n = ui.lvCart->topLevelItemCount();
    return n > 0 ? ui.lvCart->topLevelItem(n - 1) : nullptr;
}

void Form_Main::lvCartSelectItem() {
    const QList<QTreeWidgetItem*> selected = ui.lvCart->selectedItems();
    // Clearing the selection also emits this signal with nothing selected; returning keeps the
    // last selected line's uxid.
    if (selected.isEmpty()) return;
    QTreeWidgetItem* item = selected.first();
    setHighlight(item->text(1));
    state_.cartUxidSelected = item->data(0, kUxidRole).toString();
    // Name on the first line, price on the second: a price cell "12.500" shows as "Rp 12.500,-".
    showDisplay(item->text(2), QStringLiteral("Rp ") + item->text(3) + QStringLiteral(",-"));
}

void Form_Main::lvCartKeyPress() {
    if (!state_.openSalePaid()) openCartEditor();
}

void Form_Main::lvCartLeftClickCell() {
    // Also requires rows in the list, since cartUxidSelected survives a render that emptied it.
    if (!state_.cartUxidSelected.isEmpty() && !state_.openSalePaid() && ui.lvCart->topLevelItemCount() > 0)
        openCartEditor();
}

void Form_Main::tabSelect() {
    QTreeWidgetItem* found = nullptr;
    // Looks for the selected line by uxid; if it is gone or none is selected, the last row is
    // taken and its uxid becomes the selection.
    if (!state_.cartUxidSelected.isEmpty()) {
        for (int i = 0; i < ui.lvCart->topLevelItemCount() && !found; ++i)
            if (ui.lvCart->topLevelItem(i)->data(0, kUxidRole).toString() == state_.cartUxidSelected)
                found = ui.lvCart->topLevelItem(i);
    }
    if (!found) {
        found = lastItem();
        if (!found) {
            // An empty list clears the selection and leaves focus where it was.
            state_.cartUxidSelected.clear();
            return;
        }
        state_.cartUxidSelected = found->data(0, kUxidRole).toString();
    }
    ui.lvCart->setFocus();
    ui.lvCart->setCurrentItem(found);
    found->setSelected(true);
}

void Form_Main::tmrKeyboardTimer() {
    // The keys are read once here, and every test below uses that reading.
    keys_.sample();
    if (!ui.edtBarcode->hasFocus()) {
        ui.edtBarcode->setPlaceholderText(kHintF8);
    } else if (ui.edtBarcode->placeholderText() == kHintF8) {
        ui.edtBarcode->setPlaceholderText(kHintScan);
    }
    const bool paid = state_.openSalePaid();
    // F6 and F7 only while unpaid and the dialog is present and closed; openDialogLater keeps the
    // poll out of the modal loop.
    if (keys_.isDown(Qt::Key_F6) && !paid && dialogs_.frmDataCustomer && !dialogs_.frmDataCustomer->isVisible())
        openDialogLater(dialogs_.frmDataCustomer);
    if (keys_.isDown(Qt::Key_F7) && !paid && dialogs_.frmDataProduct && !dialogs_.frmDataProduct->isVisible())
        openDialogLater(dialogs_.frmDataProduct);
    if (keys_.isDown(Qt::Key_F8)) {
        ui.edtBarcode->setPlaceholderText(kHintScan);
        ui.edtBarcode->setFocus();
    }
    // The pay action itself refuses an empty sale.
    if (keys_.isDown(Qt::Key_F9) && !paid) QTimer::singleShot(0, this, reported([this] { btnPayClick(); }));
    // Tab in the list selects its line; Tab elsewhere follows the focus chain.
    if (keys_.isDown(Qt::Key_Tab) && ui.lvCart->hasFocus()) tabSelect();
}

void Form_Main::tmrToScanBarcodeTimer() {
    tmrToScanBarcode->stop();
    ui.edtBarcode->setPlaceholderText(kHintScan);
    // Focus moves only when the entry lacks it, so the cursor is not reset.
    if (!ui.edtBarcode->hasFocus()) ui.edtBarcode->setFocus();
}

void Form_Main::tmrDelayUploadDatabaseTimer() {
    tmrDelayUploadDatabase->stop();
    // The upload is requested only when the on_upload setting reads "0"; any other value, or no
    // sender, skips it.
    state_.edtOnUpload = Settings().text(key::onUpload);
    if (state_.edtOnUpload == QStringLiteral("0") && seams_.sendMessage) seams_.sendMessage(QStringLiteral("UPLOAD"));
}

void Form_Main::tmrDelayOpenServicesTimer() {
    tmrDelayOpenServices->stop();
    if (seams_.startServiceProgram) seams_.startServiceProgram();
    // The pole display is set up after the service program is started.
    displayInit();
}

void Form_Main::tmrDelayOpenLoginTimer() {
    tmrDelayOpenLogin->stop();
    openDialog(dialogs_.frmLogin);
}

void Form_Main::tmrDelayDownloadDatabaseTimer() {
    tmrDelayDownloadDatabase->stop();
    openDialog(dialogs_.frmDownloadDatabase);
}

void Form_Main::tmrDelayShowDisplayTimer() { display_->tmrDelayShowDisplayTimer(); }

void Form_Main::btnPayClick() {
    // A sale without lines is nothing to pay: it would book a Rp 0 sale.
    if (state_.openSalePaid() || ops_.screen().rows.empty()) return;
    showDisplay(QStringLiteral("Total Belanja"),
                QStringLiteral("Rp ") + ui.pnlTransactionTotal->text() + QStringLiteral(",-"));
    openDialog(dialogs_.frmPayCash);
}

void Form_Main::btnSaveDraftClick() {
    if (!state_.openSalePaid()) openDialog(dialogs_.frmSaveDraft);
}

void Form_Main::btnCancelClick() { ops_.cancelSale(); }

void Form_Main::btn2Click() { SaleOps::emptySalesTables(); }

void Form_Main::logoutClick() {
    if (!confirmDialog(QStringLiteral("Yakin ingin LOGOUT zema ?"), this)) return;
    ops_.logout();
    // The login dialog opens right after the session ends, so the till is not left without a
    // cashier.
    openDialog(dialogs_.frmLogin);
}

void Form_Main::downloadDatabaseClick() {
    // Opened only after the cashier confirms, through openDialog like the other dialogs.
    if (confirmDialog(QStringLiteral("Yakin ingin download ulang database ?"), this))
        openDialog(dialogs_.frmDownloadDatabase);
}

} // namespace zema
