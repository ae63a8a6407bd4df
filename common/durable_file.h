#pragma once
// Files that must survive a power cut whole: after it a replaced file holds its old content or
// its new one, never an empty or half one, and a file reported written is still written.
#include <QByteArray>
#include <QString>

namespace zema {

enum class DurableWrite {
    Replace,       // the file is replaced, or made when missing
    OnlyIfMissing, // an existing file is left as it is (and that is no failure)
};

// Writes bytes to a new file beside `path` (mode `mode`), syncs it, puts it in place (rename, or
// link for OnlyIfMissing) and syncs the folder. An existing file that is a folder or may not be
// written is not replaced. Returns "" or the system's reason for the first
// step that failed. Before the file is in place a failure leaves `path` as it was and removes the
// new file; a failed sync of the folder comes after: the new content is there but might not
// survive a power cut, so it is reported all the same.
QString writeFileDurably(const QString& path, const QByteArray& bytes, unsigned mode,
                         DurableWrite how = DurableWrite::Replace);

} // namespace zema
