// Hands a node's process-data changes (and stack events, below) to the axis that currently serves the
// node. The stack keeps one plain callback per node and calls it on its
// event thread without a lock, so the callback points to a relay that lives
// as long as the process; an axis attaches to the relay of its node and
// detaches in its destructor, which waits for a delivery under way.
// Internal to the library.
#pragma once

namespace Zub {
class CObjDicIndex;
class CRemoteDevice;
class IEventListener;
} // namespace Zub

namespace Orx {

class IProcDataChangeHandler
{
public:
    // On the stack's event thread; must not throw.
    virtual void onProcDataChange(const Zub::CObjDicIndex& index) = 0;

protected:
    ~IProcDataChangeHandler() = default;
};

namespace ProcDataRelay {

// Installs the node's relay as its callback and makes handler its target.
void attach(Zub::CRemoteDevice* node, IProcDataChangeHandler* handler);
// Clears the target when it is still handler; returns after any delivery to
// it has ended.
void detach(Zub::CRemoteDevice* node, IProcDataChangeHandler* handler);

} // namespace ProcDataRelay

// The same for the event listeners a stack object keeps as plain pointers
// (an I/O object's input listeners): the stack object is given the gate of
// (owner, slot), which lives as long as the process, and the gate forwards
// to the listener attached to it.
namespace ListenerGate {

// The gate to hand to the stack object; listener becomes its target.
Zub::IEventListener* attach(const void* owner, int slot, Zub::IEventListener* listener);
// Clears the target when it is still listener; returns after any delivery
// to it has ended.
void detach(const void* owner, int slot, Zub::IEventListener* listener);

} // namespace ListenerGate
} // namespace Orx
