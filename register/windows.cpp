/*
 * Fills the same Dialogs set as the full build, but most entries are plain modal dialogs from
 * makeDialogShell that carry only a name and caption. Login, the two payment dialogs, print
 * setting, upload, download and display setting are built as their own classes. The set then goes
 * to the window through setDialogs.
 */
#include "windows.h"

#include "checkout/frm_pay_back.h"
#include "checkout/frm_pay_cash.h"
#include "devices/frm_display_setting.h"
#include "devices/frm_print_setting.h"
#include "sync/frm_download_database.h"
#include "sync/frm_login.h"
#include "sync/frm_upload_database.h"

#include <QDialog>

namespace zema {

// Each shell is an empty modal QDialog, sized 420 by 300 and owned by its parent; only its object
// name and caption tell it apart.
QDialog* makeDialogShell(const QString& name, const QString& caption, QWidget* parent) {
    auto* d = new QDialog(parent);
    d->setObjectName(name);
    d->setWindowTitle(caption);
    d->setModal(true);
    d->resize(420, 300);
    return d;
}

Form_Main::Dialogs createWindows(Form_Main& m) {
    Form_Main::Dialogs d;
    // Every shell is parented to the sales window, as the dialogs built from their own classes
    // are.
    auto make = [&m](const char* name, const QString& caption) {
        return makeDialogShell(QLatin1String(name), caption, &m);
    };
    d.frmCartEdit = make("frmCartEdit", QStringLiteral("Edit Belanja"));
    d.frmShippingCost = make("frmShippingCost", QStringLiteral("Biaya Pengiriman"));
    d.frmTax = make("frmTax", QStringLiteral("Pajak Transaksi"));
    d.frmDiscount = make("frmDiscount", QStringLiteral("Diskon Transaksi"));
    d.frmDataAntrian = make("frmDataAntrian", QStringLiteral("Data Antrian"));
    d.frmDataTransaksi = make("frmDataTransaksi", QStringLiteral("Data Transaksi"));
    d.frmDataCustomer = make("frmDataCustomer", QStringLiteral("Data Customer"));
    d.frmLogin = new frmLogin(m, &m);
    d.frmSaveDraft = make("frmSaveDraft", QStringLiteral("Simpan Ke Antrian"));
    d.frmPayCash = new frmPayCash(m, &m);
    d.frmPayBack = new frmPayBack(m, &m);
    d.frmDataProduct = make("frmDataProduct", QStringLiteral("Data Produk"));
    d.frmShippingAddress = make("frmShippingAddress", QStringLiteral("Alamat Pengiriman"));
    d.frmPrintSetting = new frmPrintSetting(&m);
    d.frmUploadDatabase = new frmUploadDatabase(m, &m);
    d.frmLevelHarga = make("frmLevelHarga", QStringLiteral("Level Harga"));
    d.frmDownloadDatabase = new frmDownloadDatabase(m, &m);
    d.frmDisplaySetting = new frmDisplaySetting(m.poleDisplay(), &m);
    // The window receives the set the same way as in the full build, after all entries filled here
    // are set.
    m.setDialogs(d);
    return d;
}

} // namespace zema
