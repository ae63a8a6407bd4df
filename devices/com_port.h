#pragma once
// The pole display's serial port "COMn": 9600 baud, 8N1, no flow control, DTR and RTS off,
// used by this program alone. Writes are queued and leave in the background.
#include <QObject>
#include <QSerialPort>
#include <stdexcept>

namespace zema {

// A port that cannot be opened or a write that cannot be queued; the text names the device.
struct DeviceError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "COM" followed by the number.
QString comPortName(int number);

// The device behind "COMn": the file or link named COMn in the folder when there is one (also a
// link whose target is missing, so the error names that target), otherwise /dev/ttyS(n-1).
// A link is followed to its target, so the port's lock belongs to the device, whatever its name.
QString comPortDevice(int number, const QString& folder);

class ComPort : public QObject {
    Q_OBJECT
public:
    explicit ComPort(QObject* parent = nullptr);
    ~ComPort() override;

    // Takes effect at the next open.
    void setPortNumber(int number) { number_ = number; }

    // Resolves the number in appFolder() and opens the device; throws DeviceError.
    void open();
    bool isOpen() const { return port_.isOpen(); }
    // Hands what is still queued to the device, then closes.
    void close();
    // Queues the bytes and returns at once; throws DeviceError when they cannot be queued.
    void write(const QByteArray& bytes);

    // "COMn (device)" of the open port, or of the last attempt.
    QString deviceLabel() const { return label_; }

private:
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    int number_ = 3;
    QString label_;
};

} // namespace zema
