#include "com_port.h"

#include "common/helpers.h"
#include "common/logging.h"
#include "common/reported.h"

#include <QDir>
#include <QFileInfo>

namespace zema {

QString comPortName(int number) { return QStringLiteral("COM%1").arg(number); }

QString comPortDevice(int number, const QString& folder) {
    const QFileInfo link(QDir(folder).filePath(comPortName(number)));
    if (link.isSymLink()) {
        const QString target = link.canonicalFilePath();
        return target.isEmpty() ? link.symLinkTarget() : target;
    }
    if (link.exists()) return link.absoluteFilePath();
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

ComPort::ComPort(QObject* parent) : QObject(parent) {
    // The display sends nothing the program needs; whatever arrives is dropped.
    connect(&port_, &QSerialPort::readyRead, this, [this] { port_.readAll(); });
    connect(&port_, &QSerialPort::errorOccurred, this, reported(this, &ComPort::onError));
}

ComPort::~ComPort() { close(); }

void ComPort::open() {
    if (port_.isOpen()) return;
    const QString device = comPortDevice(number_, appFolder());
    label_ = comPortName(number_) + QStringLiteral(" (") + device + u')';
    port_.setPortName(device);
    port_.setBaudRate(QSerialPort::Baud9600);
    port_.setDataBits(QSerialPort::Data8);
    port_.setParity(QSerialPort::NoParity);
    port_.setStopBits(QSerialPort::OneStop);
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Qt locks the device (LCK..name) before it opens it, so a second user fails here.
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString reason = port_.errorString();
        port_.clearError();
        throw DeviceError(QStringLiteral("Port %1 tidak dapat dibuka: %2").arg(label_, reason).toStdString());
    }
    // Best effort: a pseudo-terminal or an adapter without modem lines refuses both.
    const bool dtrOff = port_.setDataTerminalReady(false);
    const bool rtsOff = port_.setRequestToSend(false);
    if (!dtrOff || !rtsOff) {
        qCWarning(lcDevices) << "DTR/RTS not held off on" << label_ << port_.errorString();
        port_.clearError();
    }
}

void ComPort::close() {
    if (!port_.isOpen()) return;
    port_.flush();
    port_.close();
}

void ComPort::write(const QByteArray& bytes) {
    if (!port_.isOpen() || port_.write(bytes) != bytes.size()) {
        const QString reason = port_.isOpen() ? port_.errorString() : QStringLiteral("port tertutup");
        port_.clearError();
        throw DeviceError(QStringLiteral("Port %1 tidak dapat ditulis: %2").arg(label_, reason).toStdString());
    }
}

void ComPort::onError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError) return;
    // Errors of open and of the modem lines are handled where they happen.
    if (error == QSerialPort::OpenError || error == QSerialPort::DeviceNotFoundError ||
        error == QSerialPort::PermissionError || error == QSerialPort::UnsupportedOperationError)
        return;
    qCWarning(lcDevices) << "pole display port" << label_ << "failed in the background:" << port_.errorString();
    // A device that went away (unplugged adapter): close, so the next update opens it again and
    // reports when it is still missing. Closed later, outside the port's own notification.
    if (error == QSerialPort::ResourceError || error == QSerialPort::WriteError)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (port_.isOpen()) port_.close();
            },
            Qt::QueuedConnection);
}

} // namespace zema
