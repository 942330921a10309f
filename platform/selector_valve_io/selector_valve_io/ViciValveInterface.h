// Selector valves on one serial port. One interface object serves one port;
// every valve on that port is addressed by its device index (1 to 99) and
// counts its positions from 1, home being position 1.
//
// Interfaces that open the same port share one open line: the line is
// opened by the first and closed by the last, and every request with its
// answer is one exchange under the line's lock, so valves on one port may
// be called from several threads. open and close are counted per object,
// so several valves may share one object and each open and close it.
//
// The library owns every interface object made without a parent: whatever
// is left when the library unloads is closed and deleted then.
//
// Serial protocol (9600 baud, 8N1, ASCII, each line ends in a carriage
// return; <i> is the device index in decimal):
//   "@<i> GO <p>"  switch to position p          answer "@<i> OK"
//   "@<i> HM"      move to the home position      answer "@<i> OK"
//   "@<i> CP"      read the current position      answer "@<i> CP <p>"
// A valve that refuses a request answers "@<i> ER <n>". A valve that does
// not answer within 1000 ms, or an answer of another index or form, fails
// the exchange. Each exchange first drops what waits unread on the line (a
// late answer, a text the valve sent unasked). Error codes and their texts: see the enum below and
// errorToString.
#pragma once

#include "selector_valve_io/selector_valve_io_export.h"

#include <QObject>
#include <QString>

#include <memory>

namespace Orx {

class CViciLine;

class SELECTOR_VALVE_IO_EXPORT CViciValveInterface : public QObject
{
    Q_OBJECT
public:
    enum eError : unsigned
    {
        ERR_NONE = 0,
        ERR_NO_PORT_NAME = 1,      // open with an empty port name
        ERR_PORT_NOT_OPENED = 2,   // the system refused to open the port
        ERR_OTHER_PORT = 3,        // open on a port while another one is open
        ERR_NOT_OPEN = 4,          // a request while the port is closed
        ERR_NO_ANSWER = 5,         // no complete answer within the time-out
        ERR_BAD_ANSWER = 6,        // an answer of another index or form
        ERR_REFUSED = 7,           // the valve answered "ER"
        ERR_WRITE = 8,             // the request could not be written
        ERR_BAD_ARGUMENT = 9       // device index or position outside 1 to 99
    };

    explicit CViciValveInterface(QObject* parent = nullptr);
    ~CViciValveInterface() override;
    CViciValveInterface(const CViciValveInterface&) = delete;
    CViciValveInterface& operator=(const CViciValveInterface&) = delete;

    // The interface that has opened port and still exists (open or closed
    // since), or null when none has.
    static CViciValveInterface* interfaceForPort(const QString& port);
    static QString errorToString(unsigned code);

    // True when the port is open for commands; counted, see above.
    bool open(QString port);
    // Undoes one open; the line closes with the last one. Closing a closed
    // interface does nothing.
    void close();
    bool isOpen() const;
    // The code of the last failed call of this object (ERR_NONE after open).
    unsigned error() const;
    // The outcome of the calling thread's last position read, switch or
    // homing, when that went to this object (ERR_NONE when it succeeded or
    // went elsewhere). Unlike error(), it shows a success as one and never
    // holds another thread's failure, so a caller learns whether the request
    // it has just made was taken.
    unsigned lastRequestError() const;

    // The valve's position, from 1; 0 when it cannot be read (error set).
    int currentPosition(int deviceIndex) const;
    void switchToPosition(int position, int deviceIndex);
    void moveToHome(int deviceIndex);

private:
    // Notes code as the calling thread's last request on this object and,
    // when it is a failure, as the object's error; returns code.
    unsigned recordRequest(unsigned code) const;

    struct SState;
    std::unique_ptr<SState> m_state;
};

} // namespace Orx
