// The message channel between real processes on a real socket folder.
#include "peer_process.h"

#include "ipc/channel.h"
#include "ipc/messages.h"
#include "tests/sync/test_app.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace zema::ipc;
using zema::test::parseRecv;
using zema::test::PeerMessage;
using zema::test::PeerProcess;

namespace {

struct Message {
    qint64 pid;
    QByteArray block;
    int type;
};

// A channel of the test process that records what it receives.
struct Member {
    MessageChannel channel;
    QList<Message> got;
    Member() {
        // The lambda appends each received message in the order the channel emits them, so a test
        // can check order by index; it captures this, which holds because a Member contains a
        // QObject and so is never copied or moved.
        QObject::connect(&channel, &MessageChannel::received, [this](qint64 pid, const QByteArray& b, int t) {
            got << Message{pid, b, t};
        });
    }
};

// A socket file whose process is gone: bound, then closed.
void makeStaleSocket(const QString& path) {
    // A datagram socket bound to a path leaves its file behind after close, and nothing listens on
    // it any more, so the channel meets a socket file whose owner is gone.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    // The braces zero sun_path, so the copied name stays terminated as long as it is shorter than
    // the field.
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const QByteArray p = QFile::encodeName(path);
    std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0);
    ::close(fd);
}

// lstat reports the path itself and not what a link points to; the mask 07777 keeps the permission
// bits with setuid, setgid and sticky and drops the file type, so a folder made with 0700 gives
// 0700 and one with sticky 01700 gives 01700; a missing path gives -1.
int modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

// Each test function, and each data row, gets a new temporary runtime folder from init, so socket
// files of an earlier test never count as members of a later one.
class TestChannel : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void delivery_data();
    void delivery();
    void oversizedBlockIsNotSent();
    void senderNeverReceivesItsOwnMessage();
    void nothingIsQueuedForAnAbsentProgram();
    void orderPerSender();
    void staleSocketsAreRemovedOnTheWay();
    void memberCountAndLeave();
    void folderRules_data();
    void folderRules();
    void otherUserCannotDeliver();
    void malformedDatagramsAreDropped_data();
    void malformedDatagramsAreDropped();
    void failingHandlerKeepsTheChannelWorking();

private:
    // The folder under the runtime folder, named by the port, that holds the members' socket
    // files; the tests list it to see what the channel removed or left.
    QString portFolder() const { return runtime_->path() + u'/' + kPort; }
    std::unique_ptr<QTemporaryDir> runtime_;
};

void TestChannel::init() {
    // Made anew per test so that join starts in an empty runtime folder.
    runtime_ = std::make_unique<QTemporaryDir>();
    QVERIFY(runtime_->isValid());
    // Errors from earlier tests are cleared so that the check at the end of
    // failingHandlerKeepsTheChannelWorking sees only its own.
    zema::test::CatchingApplication::instance()->errors.clear();
}

// Removing the temporary folder also removes every socket file the test left in it.
void TestChannel::cleanup() { runtime_.reset(); }

void TestChannel::delivery_data() {
    QTest::addColumn<bool>("fromPeer");
    QTest::addColumn<QString>("text"); // sent with sendText when not null
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("block");

    // Every case runs in both directions, giving fourteen rows; the direction prefix keeps the row
    // names unique.
    for (bool fromPeer : {true, false}) {
        const char* dir = fromPeer ? "peer to test: " : "test to peer: ";
        // Each row starts with its direction already streamed, so the caller only adds text, type
        // and block.
        auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow((QByteArray(dir) + name).constData()) << fromPeer;
        };
        row("command word as text") << "UPLOAD" << 0 << QByteArray("UPLOAD");
        // Text goes out as Latin-1, so the accented letter becomes one byte and the four-letter
        // word arrives as four bytes.
        row("8-bit text is one byte a character") << QString::fromUtf8("Caf\u00e9") << 0 << QByteArray("Caf\xe9");
        // An empty but non-null string still goes through sendText and arrives as an empty block
        // of type 0.
        row("empty text") << "" << 0 << QByteArray();
        // A null text picks sendBlock with the given type and block.
        row("progress record") << QString() << 1 << progressRecord("MSG", "Download paket");
        // The explicit length of 5 keeps the zero bytes; towards the peer the block travels as
        // hex, so zeros survive its command line.
        row("binary block with zero bytes") << QString() << 5 << QByteArray("\0\xff\0x\n", 5);
        // The largest size that is still sent; oversizedBlockIsNotSent checks that one byte more
        // is refused.
        row("largest block") << QString() << 1 << QByteArray(MessageChannel::kMaxBlock, 'q');
        row("negative type") << QString() << -3 << QByteArray("x");
    }
}

void TestChannel::delivery() {
    QFETCH(bool, fromPeer);
    QFETCH(QString, text);
    QFETCH(int, type);
    QFETCH(QByteArray, block);

    Member test;
    QVERIFY2(test.channel.join(kPort, runtime_->path()), qPrintable(test.channel.errorText()));
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));

    if (fromPeer) {
        // The peer gets the block as hex, or "-" when it is empty, since an empty hex string would
        // leave the command without its last word.
        peer.command(text.isNull() ? "block " + QByteArray::number(type) + ' ' + (block.isEmpty() ? "-" : block.toHex())
                                   : "text " + text.toLatin1());
        // The peer reports how many members it reached: only the test process.
        QCOMPARE(peer.next("sent"), QByteArray("sent 1"));
        // QTRY processes events while it waits, which the channel needs to read and emit what
        // arrived; the limit is 30 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(test.got.size(), 1, 30000);
        QCOMPARE(test.got[0].type, type);
        QCOMPARE(test.got[0].block, block);
        QCOMPARE(test.got[0].pid, peer.pid());
    } else {
        // Both send calls return the number of members reached, and here the peer is the only one.
        const int reached = text.isNull() ? test.channel.sendBlock(type, block) : test.channel.sendText(text);
        QCOMPARE(reached, 1);
        const PeerMessage m = parseRecv(peer.next("recv"));
        QCOMPARE(m.type, type);
        QCOMPARE(m.block, block);
        // The peer sees the test process's own pid as the sender.
        QCOMPARE(m.pid, qint64(::getpid()));
    }
}

void TestChannel::oversizedBlockIsNotSent() {
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));
    // A block one byte over kMaxBlock reaches no member at all.
    QCOMPARE(test.channel.sendBlock(1, QByteArray(MessageChannel::kMaxBlock + 1, 'q')), 0);
    QCOMPARE(test.channel.sendText("MARK"), 1);
    // MARK is the first thing the peer receives, so no part of the oversized block reached it.
    QCOMPARE(parseRecv(peer.next("recv")).block, QByteArray("MARK"));
}

void TestChannel::senderNeverReceivesItsOwnMessage() {
    // Two members in one process: a member is told apart by its socket and not by its pid.
    Member a, b;
    QVERIFY(a.channel.join(kPort, runtime_->path()));
    QVERIFY(b.channel.join(kPort, runtime_->path()));
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));

    QCOMPARE(a.channel.sendText("EXIT"), 2); // b and the peer, not a itself
    QCOMPARE(parseRecv(peer.next("recv")).block, QByteArray("EXIT"));
    // b, a second member in the sending process, still gets the message.
    QTRY_COMPARE_WITH_TIMEOUT(b.got.size(), 1, 30000);
    // The peer answers a later message; by then a's queue would hold EXIT had it been sent there.
    peer.command("text DONE");
    QTRY_COMPARE_WITH_TIMEOUT(a.got.size(), 1, 30000);
    // The first entry being DONE and not EXIT shows that a's own EXIT never arrived.
    QCOMPARE(a.got[0].block, QByteArray("DONE"));
}

void TestChannel::nothingIsQueuedForAnAbsentProgram() {
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));
    {
        PeerProcess earlier;
        QVERIFY(earlier.start(runtime_->path(), kPort));
        // The earlier peer stops, so the test's channel has no live member left.
        earlier.stop();
    }
    // The only peer is gone, so the send reaches nobody.
    QCOMPARE(test.channel.sendText("UPLOAD"), 0);

    PeerProcess later;
    QVERIFY(later.start(runtime_->path(), kPort));
    // A peer that joins later is reached by new sends only.
    QCOMPARE(test.channel.sendText("MARK"), 1);
    QCOMPARE(parseRecv(later.next("recv")).block, QByteArray("MARK"));
    // Nothing beyond MARK reached the later peer, so UPLOAD was dropped and not held for it.
    QVERIFY(later.received().isEmpty());
}

void TestChannel::orderPerSender() {
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));

    // Ten messages fit a receiver's queue, so they wait there together.
    peer.command("seq 10");
    // The peer sends the texts 1 to 10 and reports once all ten are out.
    QCOMPARE(peer.next("sent"), QByteArray("sent 10"));
    QTRY_COMPARE_WITH_TIMEOUT(test.got.size(), 10, 30000);
    // The received blocks must be 1 to 10 in sending order.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(test.got[i].block, QByteArray::number(i + 1));

    // The other direction: each send reaches the peer alone, and the peer must see them in the
    // same order.
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(test.channel.sendText(QString::number(i)), 1);
    for (int i = 1; i <= 10; ++i)
        QCOMPARE(parseRecv(peer.next("recv")).block, QByteArray::number(i));
}

void TestChannel::staleSocketsAreRemovedOnTheWay() {
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));
    // Fifty socket files without a process, under names the channel treats as members; the send
    // below must remove all of them.
    for (int i = 0; i < 50; ++i)
        makeStaleSocket(portFolder() + QStringLiteral("/%1-dead.sock").arg(90000 + i));
    // Not the channel's: left alone.
    QFile note(portFolder() + "/note.sock");
    // A plain file ending in .sock and a dead socket under another name: both survive, so neither
    // the name nor the file type alone makes the channel remove a file.
    QVERIFY(note.open(QIODevice::WriteOnly));
    note.close();
    makeStaleSocket(portFolder() + "/foreign-socket");
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));

    // Fifty dead sockets in the folder, and the send still counts only the live peer.
    QCOMPARE(test.channel.sendText("UPLOAD"), 1);
    QCOMPARE(parseRecv(peer.next("recv")).block, QByteArray("UPLOAD"));
    // QDir::System is needed for sockets to show up at all, since they are neither plain files nor
    // folders.
    const QStringList left = QDir(portFolder()).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    QCOMPARE(left.size(), 4); // both members, the note and the foreign socket
    QVERIFY(left.contains("note.sock"));
    // The other two of the four entries are the test's and the peer's sockets.
    QVERIFY(left.contains("foreign-socket"));

    // The peer sees the same: one live member, the test.
    for (int i = 0; i < 50; ++i)
        makeStaleSocket(portFolder() + QStringLiteral("/%1-dead.sock").arg(95000 + i));
    // The peer counts its members after a new batch of fifty dead sockets, which its own sweep
    // must remove.
    peer.command("members");
    QCOMPARE(peer.next("members"), QByteArray("members 1"));
    // Back to four entries: the peer's count removed the second batch too.
    QCOMPARE(QDir(portFolder()).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).size(), 4);
}

void TestChannel::memberCountAndLeave() {
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));
    // A member does not count itself, so a lone test channel has zero members.
    QCOMPARE(test.channel.memberCount(), 0);
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));
    // One member as soon as the peer has started, with no event processing in between.
    QCOMPARE(test.channel.memberCount(), 1);

    peer.command("leave");
    QCOMPARE(peer.next("left"), QByteArray("left"));
    // After leave the peer is no longer counted or reached.
    QCOMPARE(test.channel.memberCount(), 0);
    QCOMPARE(test.channel.sendText("UPLOAD"), 0);
    // A member that left still sends.
    peer.command("text EXIT");
    // Leaving takes the peer out of the receivers, not out of the senders.
    QTRY_COMPARE_WITH_TIMEOUT(test.got.size(), 1, 30000);
    QCOMPARE(test.got[0].block, QByteArray("EXIT"));
}

void TestChannel::folderRules_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("umaskValue");
    QTest::addColumn<bool>("joins");
    QTest::addColumn<int>("modeAfter"); // -1: not a folder of its own

    // Under umask 022 a plain mkdir would give 0755; join still ends up with 0700.
    QTest::newRow("missing folder is made private") << "missing" << 022 << true << 0700;
    // Umask 0277 would strip even the owner's write and search bits, so the 0700 here does not
    // come from the umask.
    QTest::newRow("missing folder under a tight umask") << "missing" << 0277 << true << 0700;
    QTest::newRow("missing folder under an empty umask") << "missing" << 0 << true << 0700;
    QTest::newRow("private folder") << "mode 0700" << 022 << true << 0700;
    // Any bit beyond owner read, write and search is refused: 0701 fails on the others' search bit
    // alone.
    QTest::newRow("folder readable by others is refused") << "mode 0755" << 022 << false << 0755;
    QTest::newRow("folder open to the group is refused") << "mode 0770" << 022 << false << 0770;
    QTest::newRow("folder others may enter is refused") << "mode 0701" << 022 << false << 0701;
    // The sticky bit alone is enough to refuse an otherwise private folder.
    QTest::newRow("sticky private folder is refused") << "mode 1700" << 022 << false << 01700;
    // The owner is checked as well as the mode; this row needs root and is skipped otherwise.
    QTest::newRow("folder of another user is refused") << "other owner" << 022 << false << 0700;
    // A link is refused even to a private folder; the mode check is skipped because lstat would
    // report the link's own mode.
    QTest::newRow("link to a private folder is refused") << "symlink" << 022 << false << -1;
    // A plain file at the folder's path is refused, and its mode is not checked.
    QTest::newRow("file in its place is refused") << "file" << 022 << false << -1;
}

void TestChannel::folderRules() {
    QFETCH(QString, setup);
    QFETCH(int, umaskValue);
    QFETCH(bool, joins);
    QFETCH(int, modeAfter);

    const QString folder = portFolder();
    const QByteArray native = QFile::encodeName(folder);
    if (setup.startsWith("mode ")) {
        QVERIFY(QDir().mkdir(folder));
        // The text after "mode " is read in base 8, so "mode 1700" gives 01700.
        QVERIFY(::chmod(native.constData(), mode_t(setup.mid(5).toInt(nullptr, 8))) == 0);
    } else if (setup == "other owner") {
        if (::geteuid() != 0) QSKIP("needs root to hand a folder to another user");
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(::chmod(native.constData(), 0700) == 0);
        // Hands the folder to uid and gid 65534 while keeping mode 0700, so only the owner differs
        // from the private case.
        QVERIFY(::chown(native.constData(), 65534, 65534) == 0);
    } else if (setup == "symlink") {
        const QString real = runtime_->path() + "/real";
        QVERIFY(QDir().mkdir(real));
        QVERIFY(::chmod(QFile::encodeName(real).constData(), 0700) == 0);
        // The port folder's name becomes a link to a real private folder.
        QVERIFY(QFile::link(real, folder));
    } else if (setup == "file") {
        QFile f(folder);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // umask applies to the whole process, so it is set only around join and restored at once;
    // ::umask returns the previous value.
    const mode_t previous = ::umask(mode_t(umaskValue));
    Member test;
    const bool joined = test.channel.join(kPort, runtime_->path());
    ::umask(previous);

    QCOMPARE(joined, joins);
    QCOMPARE(test.channel.isJoined(), joins);
    // The error text is empty exactly when joining succeeded.
    QCOMPARE(test.channel.errorText().isEmpty(), joins);
    if (modeAfter >= 0) QCOMPARE(modeOf(folder), modeAfter); // a refused folder is never repaired
    // checkFolder does not follow the link: it reports NotADirectory for it.
    if (setup == "symlink") QCOMPARE(checkFolder(folder), FolderState::NotADirectory);
    if (!joins) {
        // Nothing of the channel is put there, and nothing is sent.
        QCOMPARE(test.channel.sendText("EXIT"), 0);
        QCOMPARE(test.channel.memberCount(), 0);
        // Only a real folder is listed: the file case has no folder, and a link's target is left
        // out.
        if (QFileInfo(folder).isDir() && setup != "symlink")
            QVERIFY(QDir(folder).entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot).isEmpty());
    }
}

void TestChannel::otherUserCannotDeliver() {
    // Switching to another user needs root, so the test is skipped otherwise.
    if (::geteuid() != 0) QSKIP("needs root to act as another user");
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));

    // The other user gets a socket connected while it could still reach the folder, then loses the
    // right: the folder stops it by name, the credentials check stops the connected socket.
    QProcess other;
    // The helper runs as uid 65534, sends once on a socket it connected earlier and once by the
    // socket's path, and prints the outcome of each.
    other.start(PeerProcess::program(), {"--uid", "65534", "--target", test.channel.socketPath()});
    QVERIFY(other.waitForFinished(30000));
    QCOMPARE(other.exitCode(), 0);
    const QByteArray out = other.readAllStandardOutput();
    QVERIFY2(out.contains("connected-send ok"), out.constData());
    // The send by path fails on the folder's permissions.
    QVERIFY2(out.contains("named-send Permission denied"), out.constData());

    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));
    peer.command("text MARK");
    QTRY_VERIFY_WITH_TIMEOUT(!test.got.isEmpty(), 30000);
    QCOMPARE(test.got[0].block, QByteArray("MARK"));
    // MARK is the only message, so the datagram sent over the earlier connected socket reached the
    // socket but was dropped.
    QCOMPARE(test.got.size(), 1);
}

void TestChannel::malformedDatagramsAreDropped_data() {
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("bare word without the header") << QByteArray("EXIT");
    // Twelve bytes: an eight-byte header whose tag is not ZIPC, then a word.
    QTest::newRow("wrong tag") << QByteArray("ZIPX\0\0\0\0EXIT", 12);
    // Six bytes, shorter than the eight-byte header.
    QTest::newRow("header cut short") << QByteArray("ZIPC\0\0", 6);
    QTest::newRow("empty datagram") << QByteArray();
}

void TestChannel::malformedDatagramsAreDropped() {
    QFETCH(QByteArray, datagram);
    Member test;
    QVERIFY(test.channel.join(kPort, runtime_->path()));
    PeerProcess peer;
    QVERIFY(peer.start(runtime_->path(), kPort));

    // The peer sends these bytes to the test's socket as they are, without the channel's framing;
    // hex lets any bytes, even none, pass through its command line.
    peer.command("raw " + QFile::encodeName(test.channel.socketPath()) + ' ' + datagram.toHex());
    // "raw ok" means the send succeeded, not that the test accepted what it got.
    QCOMPARE(peer.next("raw"), QByteArray("raw ok"));
    peer.command("text MARK");
    QTRY_VERIFY_WITH_TIMEOUT(!test.got.isEmpty(), 30000);
    QCOMPARE(test.got[0].block, QByteArray("MARK"));
    // A single entry: the malformed datagram was dropped without a signal, and the channel still
    // receives what follows.
    QCOMPARE(test.got.size(), 1);
}

void TestChannel::failingHandlerKeepsTheChannelWorking() {
    Member sender, receiver;
    QVERIFY(sender.channel.join(kPort, runtime_->path()));
    QVERIFY(receiver.channel.join(kPort, runtime_->path()));
    // Connected after Member's own recorder, and Qt calls slots in the order they were connected,
    // so ONE is recorded before this slot throws.
    QObject::connect(&receiver.channel, &MessageChannel::received, [](qint64, const QByteArray& b, int) {
        if (b == "ONE") throw std::runtime_error("SQLite3 error: disk I/O error");
    });
    // The sender does not count itself, so each text reaches the receiver alone.
    QCOMPARE(sender.channel.sendText("ONE"), 1);
    QCOMPARE(sender.channel.sendText("TWO"), 1);
    QTRY_COMPARE_WITH_TIMEOUT(receiver.got.size(), 2, 30000);
    // TWO arriving after the throw shows that the exception from ONE did not stop the receiver.
    QCOMPARE(receiver.got[1].block, QByteArray("TWO"));
    QVERIFY(zema::test::CatchingApplication::instance()->errors.isEmpty()); // no error box
}

ZEMA_TEST_MAIN(TestChannel)
#include "tst_channel.moc"
