#pragma once
// Raw print jobs on the default printer: the file's bytes go to the printer unchanged.
#include <QStringList>
#include <stdexcept>

namespace zema {

// No default printer, or a file that cannot be read: the caller decides what to show.
struct PrintError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The default destination (the user's choice included); throws PrintError when none exists.
QString defaultPrinterName();

// One raw job named "ZEMA" on the default printer, written in blocks of 16384 bytes.
// A refusal by the spooler ends the job silently.
void printRawFile(const QString& path);
// The same raw job, followed by an empty one-page document through the printer's driver, so
// the driver's end-of-document action (such as a paper cut) follows it.
void printRawFileWithDriverPage(const QString& path);

// The folder of this account's spool files, ending in '/': "zema-spool-<uid>" in the temp folder,
// made 0700 and used only while it is a real folder of this account that no one else can enter
// (a shared temp folder must not let anyone read a receipt or plant a link). Throws PrintError.
QString spoolFolder();

// Writes lines to a spool file (8-bit, CR LF after every line), mode 0600, never through a link;
// throws PrintError on failure.
void writeSpoolFile(const QString& path, const QStringList& lines);

} // namespace zema
