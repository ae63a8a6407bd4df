#include "windows.h"

#include <QDialog>

namespace zema {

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
    d.frmLogin = make("frmLogin", QStringLiteral("Login ZEMA"));
    d.frmSaveDraft = make("frmSaveDraft", QStringLiteral("Simpan Ke Antrian"));
    d.frmPayCash = make("frmPayCash", QStringLiteral("Bayar Tunai"));
    d.frmPayBack = make("frmPayBack", QStringLiteral("      "));
    d.frmDataProduct = make("frmDataProduct", QStringLiteral("Data Produk"));
    d.frmShippingAddress = make("frmShippingAddress", QStringLiteral("Alamat Pengiriman"));
    d.frmPrintSetting = make("frmPrintSetting", QStringLiteral("Pengaturan Cetak Struk"));
    d.frmUploadDatabase = make("frmUploadDatabase", QStringLiteral("Laporan"));
    d.frmLevelHarga = make("frmLevelHarga", QStringLiteral("Level Harga"));
    d.frmDownloadDatabase = make("frmDownloadDatabase", QStringLiteral("Download Database"));
    d.frmDisplaySetting = make("frmDisplaySetting", QStringLiteral("Pengaturan Customer Display"));
    m.setDialogs(d);
    return d;
}

} // namespace zema
