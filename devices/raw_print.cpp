#include "raw_print.h"

#include "receipt_layout.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "storage/settings.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPrinter>
#include <cups/cups.h>
#include <cups/ppd.h>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace zema {

namespace {

constexpr qint64 kBlockSize = 16384;

struct Dests {
    cups_dest_t* list = nullptr;
    int count = 0;
    Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &list); }
    ~Dests() { cupsFreeDests(count, list); }
    Dests(const Dests&) = delete;
    Dests& operator=(const Dests&) = delete;
};

// The driver document: an ordinary empty page through the printer's own driver.
class DriverPage {
public:
    explicit DriverPage(const QString& printerName) : printer_(QPrinter::HighResolution) {
        printer_.setPrinterName(printerName);
        painter_.begin(&printer_);
    }
    ~DriverPage() {
        if (painter_.isActive()) painter_.end();
    }

private:
    QPrinter printer_;
    QPainter painter_;
};

// The spooler's refusal with its reason, for the cashier; logged here.
PrintError refusal(const char* what, const QString& printer, const QString& reason) {
    qCWarning(lcDevices) << what << printer << ":" << reason;
    return PrintError(QStringLiteral("printer %1 menolak pekerjaan cetak (%2)").arg(printer, reason).toStdString());
}
PrintError refusal(const char* what, const QString& printer) {
    return refusal(what, printer, QString::fromUtf8(cupsLastErrorString()));
}

// A queue has a driver when the scheduler holds a PPD for it; a raw queue has none. Asked on
// the job's connection before the job exists. Only a plain "not found" counts as raw, so an
// unanswered question keeps the driver document as before.
bool queueHasDriver(http_t* http, const QByteArray& printer) {
    time_t modified = 0;
    char ppd[1024] = "";
    // The destination info API has no word for "no driver"; the PPD request does.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const http_status_t status = cupsGetPPD3(http, printer.constData(), &modified, ppd, sizeof ppd);
#pragma GCC diagnostic pop
    if (ppd[0]) ::unlink(ppd);
    if (status == HTTP_STATUS_NOT_FOUND) return false;
    if (status != HTTP_STATUS_OK)
        qCWarning(lcDevices) << "driver of" << printer << "not known:" << cupsLastErrorString();
    return true;
}

void printRawFrom(QIODevice& file, const QString& printer, bool withCut) {
    // A connection of its own: the driver document below talks to the scheduler too, and on
    // the shared default connection it would break into this job's open request.
    http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 30000, nullptr);
    if (!http) {
        qCWarning(lcDevices) << "print scheduler not reached:" << cupsLastErrorString();
        throw PrintError(QStringLiteral("server cetak tidak dapat dihubungi (%1)")
                             .arg(QString::fromUtf8(cupsLastErrorString()))
                             .toStdString());
    }
    const std::unique_ptr<http_t, void (*)(http_t*)> connection(http, httpClose);

    const QByteArray name = printer.toUtf8();
    const bool driverPage = withCut && queueHasDriver(http, name);
    const int job = cupsCreateJob(http, name.constData(), "ZEMA", 0, nullptr);
    if (job <= 0) throw refusal("print job refused by", printer);
    if (cupsStartDocument(http, name.constData(), job, "ZEMA", CUPS_FORMAT_RAW, 1) != HTTP_STATUS_CONTINUE) {
        const PrintError e = refusal("print document refused by", printer);
        cupsCancelJob2(http, name.constData(), job, 0);
        throw e;
    }
    // Destroyed last: the driver's empty document follows the finished raw job.
    std::optional<DriverPage> driver;
    if (driverPage) driver.emplace(printer);

    QString writeError;
    const auto send = [&](const char* data, qint64 n) {
        if (cupsWriteRequestData(http, data, size_t(n)) == HTTP_STATUS_CONTINUE) return true;
        writeError = QString::fromUtf8(cupsLastErrorString());
        return false;
    };
    bool written = true;
    const auto buffer = std::make_unique<char[]>(kBlockSize);
    for (;;) {
        const qint64 n = file.read(buffer.get(), kBlockSize);
        if (n <= 0) break;
        if (!(written = send(buffer.get(), n))) break;
    }
    if (written && withCut && !driverPage) written = send(kPaperCut.constData(), kPaperCut.size());
    const bool finished = cupsFinishDocument(http, name.constData()) == IPP_STATUS_OK;
    if (!written) throw refusal("print data refused by", printer, writeError);
    if (!finished) throw refusal("print job not finished on", printer);
}

void printRaw(const QString& path, bool withCut) {
    const QString printer = receiptPrinterName();
    QFile file(path);
    // Opened before the job exists, so an unreadable file leaves no empty job behind.
    if (!file.open(QIODevice::ReadOnly))
        throw PrintError(QStringLiteral("Tidak dapat membuka file %1").arg(path).toStdString());
    printRawFrom(file, printer, withCut);
}

} // namespace

QString receiptPrinterName() {
    const QString chosen = Settings().text(key::printerName).trimmed();
    return chosen.isEmpty() ? defaultPrinterName() : chosen;
}

QStringList printerNames() {
    Dests dests;
    QStringList out;
    const cups_dest_t* def = cupsGetDest(nullptr, nullptr, dests.count, dests.list);
    if (def && def->name) out << QString::fromUtf8(def->name);
    for (int i = 0; i < dests.count; ++i) {
        const cups_dest_t& d = dests.list[i];
        // Instances ("printer/copies") are one queue.
        if (d.instance || !d.name) continue;
        const QString name = QString::fromUtf8(d.name);
        if (!out.contains(name)) out << name;
    }
    return out;
}

void printRawBytes(const QByteArray& bytes, const QString& printer) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    printRawFrom(buffer, printer.isEmpty() ? receiptPrinterName() : printer, false);
}

QString defaultPrinterName() {
    // cupsGetDefault2 ignores the user's lpoptions default; the destination list honours it.
    Dests dests;
    const cups_dest_t* dest = cupsGetDest(nullptr, nullptr, dests.count, dests.list);
    if (!dest || !dest->name) throw PrintError("Printer default tidak ditemukan");
    return QString::fromUtf8(dest->name);
}

void printRawFile(const QString& path) { printRaw(path, false); }

void printRawFileWithDriverPage(const QString& path) { printRaw(path, true); }

QString spoolFolder() {
    const QString folder = tempFolder() + QStringLiteral("zema-spool-%1/").arg(::getuid());
    const QByteArray name = QFile::encodeName(folder);
    ::mkdir(name.constData(), 0700);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        throw PrintError(QStringLiteral("Folder cetak %1 bukan milik akun ini").arg(folder).toStdString());
    return folder;
}

void writeSpoolFile(const QString& path, const QStringList& lines) {
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    QFile file;
    if (fd < 0 || ::fchmod(fd, 0600) != 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0) ::close(fd);
        throw PrintError(QStringLiteral("Tidak dapat menulis file %1").arg(path).toStdString());
    }
    const QByteArray bytes = spoolBytes(lines);
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw PrintError(QStringLiteral("Tidak dapat menulis file %1").arg(path).toStdString());
}

} // namespace zema
