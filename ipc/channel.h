#pragma once
// The message channel between the programs of one user: Unix datagram sockets, one per process,
// in a folder named after the port inside the user's runtime folder. Sending delivers one
// datagram to every other live socket in the folder; receiving runs on the UI thread. Nothing
// is queued for a program that is not running.
//
// Only the user can reach the channel: the folder must be a real directory owned by this user
// with mode 0700 (a folder that is not is refused, never repaired), and every datagram's kernel
// credentials must name this user.
#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace zema::ipc {

enum class FolderState { Private, Missing, NotADirectory, ForeignOwner, OpenMode };

// What the folder at path is, judged without following a symbolic link.
FolderState checkFolder(const QString& path);

class MessageChannel : public QObject {
    Q_OBJECT
public:
    explicit MessageChannel(QObject* parent = nullptr);
    ~MessageChannel() override;

    // Joins the port in runtimeFolder (empty: the user's runtime folder). The port's folder is
    // made with mode 0700 when missing. False, with errorText(), when the folder is not private
    // to this user or the socket cannot be made; the channel then sends and receives nothing.
    bool join(const QString& port, const QString& runtimeFolder = QString());
    bool isJoined() const { return fd_ >= 0; }
    const QString& errorText() const { return error_; }
    // The port's folder and this member's socket in it.
    const QString& folder() const { return folder_; }
    const QString& socketPath() const { return path_; }

    // A text as a type-0 message: one Latin-1 byte per character. Returns the number of members
    // that got it.
    int sendText(const QString& text);
    // A block with a type number to every other live member. A socket left behind by a process
    // that died is removed on the way and costs no wait; a live member whose queue stays full for
    // kSendWaitMs misses this message. Returns the number of members that got it.
    int sendBlock(int type, const QByteArray& block);

    // Other live members of the port now (a socket nobody holds does not count).
    int memberCount();

    // This member can no longer be found by others (its socket's name is removed) but can still
    // send. A program that is ending calls it before its last messages, so a member that joins
    // later can tell that it is gone.
    void leave();

    // Largest block a message carries.
    static constexpr int kMaxBlock = 60 * 1024;
    // How long a send waits for a live member whose queue is full.
    static constexpr int kSendWaitMs = 500;

signals:
    // One message of another member, on the UI thread, in the order that member sent them.
    // senderHandle is the sending process's id.
    void received(qint64 senderHandle, const QByteArray& block, int type);

private:
    void readPending();
    void close();
    template <typename Visit> void forEachMember(Visit visit);

    int fd_ = -1;
    QString folder_;
    QString path_;
    QString error_;
    bool left_ = false;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace zema::ipc
