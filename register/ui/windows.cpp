/*
 * Creates the program's dialogs, each parented to the sales window so they live as long as it
 * does, and records them in a Dialogs set that the window receives through setDialogs. Dialogs
 * that change the sale get the window's SaleOps, while the lists, login, payment and sync dialogs
 * get the window itself.
 */
#include "windows.h"

#include "frm_adjustments.h"
#include "frm_cart_edit.h"
#include "frm_cash_count.h"
#include "frm_lists.h"
#include "frm_till_setting.h"

#include "checkout/ui/frm_pay_back.h"
#include "checkout/ui/frm_pay_cash.h"
#include "devices/ui/frm_display_setting.h"
#include "devices/ui/frm_print_setting.h"
#include "devices/ui/frm_receipt_preview.h"
#include "sync/ui/frm_download_database.h"
#include "sync/ui/frm_login.h"
#include "sync/ui/frm_upload_database.h"

namespace zema {

Form_Main::Dialogs createWindows(Form_Main& m) {
    Form_Main::Dialogs d;
    auto* cartEdit = new frmCartEdit(m.ops(), &m);
    d.frmCartEdit = cartEdit;
    d.frmShippingCost = new frmShippingCost(m.ops(), &m);
    d.frmTax = new frmTax(m.ops(), &m);
    d.frmDiscount = new frmDiscount(m.ops(), &m);
    d.frmDataAntrian = new frmDataAntrian(m, &m);
    d.frmDataTransaksi = new frmDataTransaksi(m, &m);
    d.frmDataCustomer = new frmDataCustomer(m, &m);
    d.frmLogin = new frmLogin(m, &m);
    d.frmSaveDraft = new frmSaveDraft(m.ops(), &m);
    d.frmPayCash = new frmPayCash(m, &m);
    d.frmPayBack = new frmPayBack(m, &m);
    d.frmDataProduct = new frmDataProduct(m, &m);
    d.frmShippingAddress = new frmShippingAddress(m.ops(), &m);
    d.frmPrintSetting = new frmPrintSetting(&m);
    d.frmUploadDatabase = new frmUploadDatabase(m, &m);
    // The level picker needs the cart editor in its constructor, and the editor needs the picker
    // afterwards. So the picker is made after the editor and linked through setLevelDialog.
    auto* levels = new frmLevelHarga(*cartEdit, &m);
    cartEdit->setLevelDialog(levels);
    d.frmLevelHarga = levels;
    d.frmDownloadDatabase = new frmDownloadDatabase(m, &m);
    d.frmDisplaySetting = new frmDisplaySetting(m.poleDisplay(), &m);
    d.frmReceiptPreview = new frmReceiptPreview(&m);
    d.frmTillSetting = new frmTillSetting(&m);
    // The cash count's print callback passes the counted amount, or nothing, on to the window's
    // dayClosePrintCounted.
    d.frmCashCount = new frmCashCount([&m](std::optional<double> counted) { m.dayClosePrintCounted(counted); }, &m);
    // setDialogs comes last, once every entry of d has been created.
    m.setDialogs(d);
    return d;
}

} // namespace zema
