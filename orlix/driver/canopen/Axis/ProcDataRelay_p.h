// Hands a node's process-data changes to the axis that currently serves the
// node. The stack keeps one plain callback per node and calls it on its
// event thread without a lock, so the callback points to a relay that lives
// as long as the process; an axis attaches to the relay of its node and
// detaches in its destructor, which waits for a delivery under way.
// Internal to the library.
#pragma once

namespace Zub {
class CObjDicIndex;
class CRemoteDevice;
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
} // namespace Orx
