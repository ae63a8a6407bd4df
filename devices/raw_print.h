#pragma once
// Raw print jobs on the receipt printer: the file's bytes go to the printer unchanged.
#include <QByteArray>
#include <QStringList>
#include <stdexcept>

namespace zema {

// No default printer, a file that cannot be read, or a job the spooler refused: the caller
// decides what to show.
struct PrintError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The default destination (the user's choice included); throws PrintError when none exists.
QString defaultPrinterName();

// The receipt printer: the queue printer_name names, or the default destination when it is empty
// (throws PrintError when there is none).
QString receiptPrinterName();
// The scheduler's queues, the default destination first; empty when none is known.
QStringList printerNames();
// One raw job named "ZEMA" of these bytes alone on the given queue (the receipt printer when
// empty): the drawer pulse, the test slip. Throws PrintError as printRawFile does.
void printRawBytes(const QByteArray& bytes, const QString& printer = QString());

// One raw job named "ZEMA" on the receipt printer, written in blocks of 16384 bytes. A refusal
// by the spooler throws PrintError naming the printer and the spooler's reason.
void printRawFile(const QString& path);
// The same raw job, followed by a paper cut. A queue with a driver gets an empty one-page
// document through it, so the driver's end-of-document action (such as a cut) follows. A raw
// queue has no driver (a document through it would print as text): there the job itself ends
// with the printer's own cut command, kPaperCut.
void printRawFileWithDriverPage(const QString& path);

// ESC/POS "GS V 66 0": feed to the cutter and cut, what a receipt printer does at a raw cut.
inline const QByteArray kPaperCut = QByteArray("\x1d\x56\x42\x00", 4);

// The folder of this account's spool files, ending in '/': "zema-spool-<uid>" in the temp folder,
// made 0700 and used only while it is a real folder of this account that no one else can enter
// (a shared temp folder must not let anyone read a receipt or plant a link). Throws PrintError.
QString spoolFolder();

// Writes lines to a spool file (8-bit, CR LF after every line), mode 0600, never through a link;
// throws PrintError on failure.
void writeSpoolFile(const QString& path, const QStringList& lines);

} // namespace zema
